// What every dosinst-pack command shares: its exit statuses, the one-line failure it reports,
// warnings, the text shown for names, and the largest files it reads (files themselves are read
// and written through safe_file.h).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/shown_text.h"

enum : int {
    PACK_EXIT_OK = 0,
    PACK_EXIT_USAGE = 1,     // the command line asks for something impossible
    PACK_EXIT_DAMAGED = 2,   // damaged or unusable input, or output that cannot be written
};

// The largest inputs, refused from their size before they are read.
enum : uint64_t {
    // A DOS-format installer: the MZ header's file size counts at most 65,535 pages of 512 bytes.
    PACK_LIMIT_DOS_IMAGE = 65535ull * 512,
    // A host installer program: no format sets a bound, so this one is generous (the dosinst
    // program of the release build is 1.3 MB).
    PACK_LIMIT_RUNTIME = 256ull << 20,
    PACK_LIMIT_INSTALLER = PACK_LIMIT_RUNTIME + PACK_LIMIT_DOS_IMAGE,
    // A message source converts to at most 32,767 bytes; escapes and UTF-8 take more to write.
    PACK_LIMIT_MESSAGE_SOURCE = 1ull << 20,
    // A package file lists names, not data.
    PACK_LIMIT_PACKAGE_FILE = 1ull << 20,
};

// Ends a command: main writes "dosinst-pack: " and the text as one line on standard error and
// exits with the status; with an empty text, only exits (the command has reported already).
struct PackError : std::runtime_error {
    int status;
    PackError(int exitStatus, const std::string& text) : std::runtime_error(text), status(exitStatus) {}
};

// "dosinst-pack: TEXT" on standard error, the text shown safely.
void packFailure(const std::string& text);

// UTF-8 text of the command line as code page 437 bytes; a usage error naming `what` (as
// "the label" or "--label") and the character that has no printable code.
std::string cp437Argument(const std::string& text, const char* what);

// "dosinst-pack: warning: TEXT" on standard error.
void packWarning(const std::string& text);
