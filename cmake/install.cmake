# What `cmake --install` puts where, the man pages made from docs/, the bash completion, and the
# Debian package (`cpack -G DEB` in the build folder). Tests and benchmarks are not installed.
include(GNUInstallDirs)

if(DOSINST_TESTS)
  add_subdirectory(tests/install)
endif()

# dosinst-pack looks for the runtime beside itself, then at ../libexec/dosinst/dosinst from its own
# directory (tools/pack/cli/command_wrap.cpp): these two places must stay as they are written there.
install(TARGETS dosinst-pack RUNTIME DESTINATION bin)
# --version names the version the package carries.
target_compile_definitions(dosinst-pack PRIVATE DOSINST_VERSION="${PROJECT_VERSION}")
install(TARGETS dosinst RUNTIME DESTINATION libexec/dosinst)

# The man pages: docs/dosinst.md and docs/dosinst-pack.md are their one source. They are installed
# compressed, as man reads them and Debian expects (gzip -n: no name or time in the header, so the
# bytes depend on the page alone).
find_program(DOSINST_PANDOC pandoc)
find_program(DOSINST_GZIP gzip REQUIRED)
if(DOSINST_PANDOC)
  set(DOSINST_MAN_PAGES)
  foreach(page dosinst dosinst-pack)
    set(roff ${CMAKE_BINARY_DIR}/man/${page}.1)
    add_custom_command(
      OUTPUT ${roff}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${DOSINST_PANDOC} --standalone --from=gfm --to=man
              --lua-filter=${CMAKE_SOURCE_DIR}/cmake/man_page.lua
              --metadata=title:${page} --metadata=section:1 --metadata=date:
              "--metadata=header:dosinst manual" "--metadata=footer:dosinst ${PROJECT_VERSION}"
              --output=${roff} ${CMAKE_SOURCE_DIR}/docs/${page}.md
      COMMAND ${DOSINST_GZIP} -9nf ${roff}
      DEPENDS ${CMAKE_SOURCE_DIR}/docs/${page}.md ${CMAKE_SOURCE_DIR}/cmake/man_page.lua
      COMMENT "Making the man page ${page}(1)")
    list(APPEND DOSINST_MAN_PAGES ${roff}.gz)
  endforeach()
  add_custom_target(man-pages ALL DEPENDS ${DOSINST_MAN_PAGES})
  install(FILES ${DOSINST_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(WARNING "pandoc not found (scripts/deps installs it): the man pages are not made")
endif()

# What Debian expects of every package: the licences of all it carries (copyright), the changes
# (changelog.gz of a native package), and the reasons for the two tags the portable runtime earns
# by design (lintian-overrides). packaging/debian holds their sources.
set(DOSINST_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
  OUTPUT ${DOSINST_CHANGELOG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND ${DOSINST_GZIP} -9n -c ${CMAKE_SOURCE_DIR}/packaging/debian/changelog > ${DOSINST_CHANGELOG}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog
  COMMENT "Compressing the changelog")
add_custom_target(changelog ALL DEPENDS ${DOSINST_CHANGELOG})
install(FILES packaging/debian/copyright ${DOSINST_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME dosinst)

install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
# The demo package to build and try (docs/dosinst-pack.md); documentation, so nothing in it is
# executable (its CONFIG.EXE gets its mode from the installer that writes it).
install(DIRECTORY examples/demo DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        PATTERN INSTALL.EXE EXCLUDE)
if(EXISTS ${CMAKE_SOURCE_DIR}/tools/pack/cli/dosinst-pack.bash)
  install(FILES tools/pack/cli/dosinst-pack.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME dosinst-pack)
endif()

# The Debian package: its dependencies are what dpkg-shlibdeps finds the programs need (the
# runtime, linked statically, needs nothing).
set(CPACK_PACKAGE_NAME dosinst)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(DOSINST_MAINTAINER "dosinst maintainers <maintainers@users.noreply.c-seed-9b79e1f7.example>"
    CACHE STRING "The Debian package's maintainer")
set(CPACK_PACKAGE_CONTACT ${DOSINST_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-contained installers for DOS software packages")
# One string: CPack gives each of its lines its own line of the control file's description.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "dosinst-pack builds, lists, checks, extracts and wraps installers for DOS\n"
  "software packages. An installer is one file carrying the installer program\n"
  "and the package's archive: it paints an 80x25 text screen, leads the user\n"
  "through its dialog screens, checks an earlier version for an update, and\n"
  "writes the files with their dates. The same file installs on DOS; a host\n"
  "installer, which carries a statically linked Linux program, installs in a\n"
  "Linux terminal.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# `dosinst-pack preview --format png` draws with the VGA console font of console-setup-linux.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS console-setup-linux)
set(CPACK_STRIP_FILES ON)
include(CPack)
