// The packages the DOS cases install, built once per test program by dosinst-pack from files
// made here: text that compresses, random bytes that do not, a file of one chunk and a byte, a
// program whose chunks hold strings of every length, a tiny file, the CONFIG.EXE stand-in and
// small parts enough to scroll the progress list, each with a date of its own.
#pragma once

#include <string>

// Where the source of a package file is (its bytes and its date), and of the accepted earlier
// version's MANUAL.TXT and DATA.BIN.
std::string packageSource(const std::string& name);
std::string earlierSource(const std::string& name);

// A folder of COUNT small files (F0001.DAT and on), the earlier version of the update packages
// that accept that many files.
std::string acceptedFolder(int count);

// The DOS-format installer of a package by its name (FULL, NOSUMS without the checksum block,
// UPDATE, MESSAGES, NOSPACE, NAMES, BROKEN; FLIPFIRST, FLIPMIDDLE, FLIPLAST, FLIPSTORED,
// FLIPBLOCK with one bit flipped; UPDATE1100, an update that accepts 1,100 files; LARGEST, the
// largest archive the format allows: a message text of 32,767 bytes and an update of 2,977
// accepted files, whose version table has 2,978 records); "" with the reason in *failure when
// it cannot be built.
std::string packageInstaller(const std::string& name, std::string* failure);
