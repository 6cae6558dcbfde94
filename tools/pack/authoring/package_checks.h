// The warnings of `build`: what would show a blank or garbled screen, or offer what the package
// cannot do, found by writing each section with the installer's own renderer (installer_screen.h)
// and by looking at the package's files, versions and default directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/authoring/message_source.h"

struct PackWarning {
    std::string where;   // "FILE:LINE:COLUMN" in the message source, or empty
    std::string text;    // what, and what to do
};

struct PackageFacts {
    const std::vector<uint8_t>* messageText = nullptr;
    // Where each byte of the text was written, and in which file; null for the built-in wording.
    const std::vector<MessageSourcePlace>* places = nullptr;
    std::string sourceName;
    bool builtIn = false;   // the built-in wording, whose "config" offers no program it lacks
    std::vector<std::string> fileNames;   // DOS names, code page 437
    std::vector<std::string> labels;      // the accepted earlier versions, code page 437
    bool earlierConfigProgram = false;    // every accepted version holds a CONFIG.EXE
    int16_t requiredKb = 0;
};

// Every warning about the message text for this package, in the order of the source.
std::vector<PackWarning> checkMessages(const PackageFacts& facts);

// The default directory (code page 437) as the installer will use it: false with the reason when
// the installer can never use it; otherwise warnings about what DOS will make of it. Given on the
// command line, the advice includes quoting it for the shell.
bool checkDefaultDir(const std::string& dir, bool fromCommandLine, std::string* refusal,
                     std::vector<PackWarning>* warnings);

// "WHERE: warning: TEXT" or "dosinst-pack: warning: TEXT", without the line end.
std::string formatWarning(const PackWarning& warning);
