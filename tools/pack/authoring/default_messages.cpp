// The default wording of every dialog screen. Each line fits the 50-column dialog window and no
// section reaches the window's 15th row, so nothing scrolls. The screens a package never shows
// are left out, and the last screen offers CONFIG.EXE only to a package that has it, so that the
// built-in wording passes the checks of `build` for every package.
#include "pack/authoring/default_messages.h"

namespace {

const char SECTION_WELCOME[] = R"([welcome]

 %!Welcome

 This program installs the package on your
 computer. It asks for the directory to install
 into, then copies the files there.

 Press Enter to continue, or Esc to leave the
 installation without changing anything.
)";
const char SECTION_DIR[] = R"([dir]

 %!Target directory

 Please enter the directory to install into:

  %d

 Edit the name if you wish, then press Enter.
 Esc leaves the installation.
)";
const char SECTION_NODIR[] = R"([nodir]

 %!The directory cannot be used

 The directory you entered cannot be created or
 entered. Please check its name and the drive.

 Press Enter to enter another directory, or Esc
 to leave the installation.
)";
const char SECTION_REV[] = R"([rev]

 %!Earlier version found

 This directory holds the earlier version
 %v. The update brings it up to date.

 Press Enter to continue, or Esc to leave the
 installation.
)";
const char SECTION_NOREV[] = R"([norev]

 %!No earlier version found

 This is an update. It needs an installed earlier
 version of the package in the directory you
 entered; none was found there (last checked:
 %v).

 Press Enter to enter another directory, or Esc
 to leave the installation.
)";
const char SECTION_NOSPACE[] = R"([nospace]

 %!Not enough free space

 The target drive has %f KB free,
 but the package needs %k KB.

 Press Enter to install all the same, or Esc to
 leave the installation.
)";
const char SECTION_COPYINFO[] = R"([copyinfo]

 %!Ready to install

 The files will now be copied into the target
 directory.

 Press Enter to start copying, or Esc to leave
 the installation.
)";
const char SECTION_INSTALLING[] = R"([installing]

 %!Copying files...
 Please wait.

)";
const char SECTION_DONE[] = R"([done]

 The installation is complete.
)";
const char SECTION_CONFIG[] = R"([config]

 %!Configuration

 The package comes with a configuration program.

 Enter - run the configuration program
 S     - run it with the switch -s
 Esc   - leave without configuring
)";
// The last screen of a package without a configuration program: it offers none. Enter would
// start a CONFIG.EXE left in the directory by something else, so only Esc is named.
const char SECTION_CLOSING[] = R"([config]

 %!Installation complete

 The package is installed.

 Press Esc to leave the installation.
)";

}  // namespace

std::string defaultMessageSource(bool update, bool configProgram) {
    std::string source = SECTION_WELCOME;
    source += SECTION_DIR;
    source += SECTION_NODIR;
    if (update) {
        source += SECTION_REV;
        source += SECTION_NOREV;
    }
    source += SECTION_NOSPACE;
    source += SECTION_COPYINFO;
    source += SECTION_INSTALLING;
    source += SECTION_DONE;
    source += configProgram ? SECTION_CONFIG : SECTION_CLOSING;
    return source;
}
