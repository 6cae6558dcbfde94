#!/usr/bin/env bash
# What a user gets, installed into a scratch root: `cmake --install` into a prefix (prefix), or
# the Debian package made by cpack and unpacked with dpkg -x (deb). Either way the tree holds the
# programs, man pages, documentation, licences, demo and completion and nothing else, the man
# pages render with their sections, and the installed dosinst-pack builds a host installer from
# another directory with the installed runtime, and the installed demo. The package passes
# lintian without an error or a warning.
# Usage: shipped_tree_test.sh prefix|deb BUILD_DIR VERSION
set -euo pipefail
mode=$1
build=$(cd "$2" && pwd)
version=$3

scratch=$(mktemp -d "${TMPDIR:-/tmp}/dosinst-shipped-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "shipped_tree_test ($mode): $*" >&2
    exit 1
}

case $mode in
prefix)
    root=$scratch/prefix
    cmake --install "$build" --prefix "$root" >/dev/null
    ;;
deb)
    command -v dpkg-deb >/dev/null || { echo "dpkg-deb is missing" >&2; exit 77; }
    (cd "$build" && cpack -G DEB -B "$scratch/package" >"$scratch/cpack.log" 2>&1) ||
        { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB failed"; }
    deb=$(find "$scratch/package" -maxdepth 1 -name '*.deb')
    [[ $(wc -l <<<"$deb") -eq 1 && -n $deb ]] || fail "expected one .deb, found: $deb"
    [[ $(basename "$deb") == "dosinst_${version}_amd64.deb" ]] || fail "package file $(basename "$deb")"
    field() { dpkg-deb --field "$deb" "$1"; }
    [[ $(field Package) == dosinst ]] || fail "Package: $(field Package)"
    [[ $(field Version) == "$version" ]] || fail "Version: $(field Version), not $version"
    [[ $(field Maintainer) == *@* ]] || fail "Maintainer: $(field Maintainer)"
    [[ $(field Description) == *"DOS software packages"* ]] || fail "Description: $(field Description)"
    ! awk 'length > 80' <<<"$(field Description)" | grep -q . || fail "Description has lines over 80 columns"
    # Computed from what dosinst-pack links (the runtime links nothing): the C and C++ libraries,
    # each with a version.
    depends=$(field Depends)
    for library in libc6 libstdc++6; do
        [[ ", $depends" == *", $library (>= "* ]] || fail "Depends lacks $library: $depends"
    done
    [[ $(field Recommends) == console-setup-linux ]] ||
        fail "Recommends: $(field Recommends), not the package of the preview's font"
    command -v lintian >/dev/null || fail "lintian is not installed"
    # Root is warned about, and the informational tags are not asked for.
    lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v '^running with root privileges' >"$scratch/lintian.log" || true
    [[ ! -s $scratch/lintian.log ]] || fail "lintian reports:
$(cat "$scratch/lintian.log")"
    root=$scratch/root
    dpkg-deb -x "$deb" "$root"
    root=$root/usr
    ;;
*)
    fail "unknown mode"
    ;;
esac

expected="bin/dosinst-pack
libexec/dosinst/dosinst
share/bash-completion/completions/dosinst-pack
share/doc/dosinst/README.md
share/doc/dosinst/changelog.gz
share/doc/dosinst/copyright
share/doc/dosinst/examples/demo/README.md
share/doc/dosinst/examples/demo/files/CONFIG.EXE
share/doc/dosinst/examples/demo/files/README.TXT
share/doc/dosinst/examples/demo/files/SKY.BMP
share/doc/dosinst/examples/demo/files/STARMAP.CFG
share/doc/dosinst/examples/demo/files/STARS.DAT
share/doc/dosinst/examples/demo/make-sky.py
share/doc/dosinst/examples/demo/messages.txt
share/doc/dosinst/examples/demo/package.toml
share/lintian/overrides/dosinst
share/man/man1/dosinst-pack.1.gz
share/man/man1/dosinst.1.gz"
# Everything outside the documentation's docs/ folder, which is the source tree's docs/ as it is.
actual=$(cd "$root" && find . -type f ! -path './share/doc/dosinst/docs/*' | sed 's|^\./||' | sort)
[[ $actual == "$expected" ]] || fail "installed files:
$actual
expected:
$expected"
for page in dosinst.md dosinst-pack.md format.md licensing.md; do
    [[ -f $root/share/doc/dosinst/docs/$page ]] || fail "docs/$page is not installed"
done

command -v man >/dev/null && command -v lexgrog >/dev/null || fail "man-db is not installed"
for page in dosinst dosinst-pack; do
    text=$(MANWIDTH=80 man -l "$root/share/man/man1/$page.1.gz" 2>"$scratch/man.err")
    [[ ! -s $scratch/man.err ]] || fail "man -l $page.1 warns: $(cat "$scratch/man.err")"
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES; do
        grep -q "^$section\$" <<<"$text" || fail "$page(1) has no $section section"
    done
    # Complete in itself: an installed user has the page, not the source's docs/ folder.
    ! grep -E '[a-z-]+\.md\b' <<<"$text" || fail "$page(1) refers to a Markdown page"
    # The NAME line as whatis and apropos read it.
    lexgrog "$root/share/man/man1/$page.1.gz" | grep -q ": \"$page - [a-z]" ||
        fail "$page(1)'s NAME section is not 'name - summary': $(lexgrog "$root/share/man/man1/$page.1.gz")"
done

# From another directory, with nothing but the installed tree.
work=$scratch/work
mkdir -p "$work"
printf 'Read me.\r\n' >"$work/README.TXT"
(cd "$work" && "$root/bin/dosinst-pack" build --host -o setup --default-dir 'C:\APP' README.TXT) ||
    fail "the installed dosinst-pack cannot build a host installer"
runtime_size=$(stat -c %s "$root/libexec/dosinst/dosinst")
cmp -s -n "$runtime_size" "$work/setup" "$root/libexec/dosinst/dosinst" ||
    fail "the host installer does not begin with the installed runtime"
[[ -x $work/setup ]] || fail "the host installer is not executable"
"$root/bin/dosinst-pack" check "$work/setup" >/dev/null || fail "the host installer is not sound"
[[ $("$root/bin/dosinst-pack" --version | head -1) == *" $version" ]] ||
    fail "dosinst-pack --version says $("$root/bin/dosinst-pack" --version), not $version"
"$root/bin/dosinst-pack" --version | grep -q 'MIT licence' ||
    fail "dosinst-pack --version does not name the licence"
grep -q '^License: Expat$' "$root/share/doc/dosinst/copyright" ||
    fail "the copyright file does not give the project's licence"
[[ $(zcat "$root/share/doc/dosinst/changelog.gz" | head -1) == "dosinst ($version) "* ]] ||
    fail "the changelog's newest entry is not $version: $(zcat "$root/share/doc/dosinst/changelog.gz" | head -1)"

# The installed demo builds, wherever its installer is written.
"$root/bin/dosinst-pack" build -q --strict -f "$root/share/doc/dosinst/examples/demo/package.toml" \
    -o "$work/DEMO.EXE" || fail "the installed demo does not build"
"$root/bin/dosinst-pack" check -q "$work/DEMO.EXE" || fail "the installed demo's installer is not sound"

# dosinst-pack copied on its own says where it looked and what to do.
mkdir -p "$scratch/alone"
cp "$root/bin/dosinst-pack" "$scratch/alone/"
if (cd "$work" && "$scratch/alone/dosinst-pack" build --host -o setup2 --default-dir 'C:\APP' \
        README.TXT 2>"$scratch/alone.err"); then
    fail "a dosinst-pack without a runtime built a host installer"
fi
grep -q "^dosinst-pack: no host installer program: .*; name one with --runtime\$" "$scratch/alone.err" ||
    fail "without a runtime: $(cat "$scratch/alone.err")"
