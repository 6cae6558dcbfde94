// The warnings of `build`: what would show a blank or garbled screen, or offer what the package
// cannot do, found by writing each section with the installer's own renderer (installer_screen.h)
// and by looking at the package's files, versions and default directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/authoring/package.h"

struct PackWarning {
    std::string where;   // "FILE:LINE:COLUMN" in the message source, or empty
    std::string text;    // what, and what to do
};

// Every warning about the message text for this package, in the order of the source; the
// package's archive already holds its message text, files, versions and required space.
std::vector<PackWarning> checkMessages(const Package& package);

// The default directory (code page 437) as the installer will use it: false with the reason when
// the installer can never use it; otherwise warnings about what DOS will make of it. Given on the
// command line, the advice includes quoting it for the shell.
bool checkDefaultDir(const std::string& dir, bool fromCommandLine, std::string* refusal,
                     std::vector<PackWarning>* warnings);

// "WHERE: warning: TEXT" or "dosinst-pack: warning: TEXT", without the line end.
std::string formatWarning(const PackWarning& warning);
