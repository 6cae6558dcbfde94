// The packages the DOS cases install, built once per test program by dosinst-pack from files
// made here: text that compresses, random bytes that do not, a file of one chunk and a byte, a
// program whose chunks hold strings of every length, a tiny file, the CONFIG.EXE stand-in and
// small parts enough to scroll the progress list, each with a date of its own.
#pragma once

#include <string>
#include <vector>

// The package's files in the order the archive holds them.
const std::vector<std::string>& packageFiles();

// Where the source of a package file is (its bytes and its date), and of the accepted earlier
// version's MANUAL.TXT and DATA.BIN.
std::string packageSource(const std::string& name);
std::string earlierSource(const std::string& name);

// The DOS-format installer of a package by its name (FULL, NOSUMS without the checksum block,
// UPDATE, MESSAGES, NOSPACE, NAMES, BROKEN, and FLIPFIRST, FLIPMIDDLE, FLIPLAST, FLIPSTORED,
// FLIPBLOCK with one bit flipped); "" with the reason in *failure when it cannot be built.
std::string packageInstaller(const std::string& name, std::string* failure);
