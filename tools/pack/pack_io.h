// What every dosinst-pack command shares: its exit statuses, the one-line failure it reports,
// warnings, and reading and writing whole files.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

enum : int {
    PACK_EXIT_OK = 0,
    PACK_EXIT_USAGE = 1,     // the command line asks for something impossible
    PACK_EXIT_DAMAGED = 2,   // damaged or unusable input, or output that cannot be written
};

// Ends a command: main writes "dosinst-pack: " and the text as one line on standard error and
// exits with the status.
struct PackError : std::runtime_error {
    int status;
    PackError(int exitStatus, const std::string& text) : std::runtime_error(text), status(exitStatus) {}
};

// The number with a comma between groups of three digits: 1,048,560.
std::string withThousands(uint64_t value);

// A character for a message: "'*' (U+002A)", or only "U+0007" for a control character.
std::string describeCharacter(uint32_t codePoint);

// "dosinst-pack: warning: TEXT" on standard error.
void packWarning(const std::string& text);

// The whole file; throws PackError (status 2) naming the path and the reason.
std::vector<uint8_t> readWholeFile(const std::string& path);

// Writes the file through a temporary file in the same directory and renames it into place, so
// that a failure leaves no partial output. Mode 0666, or 0777 when executable, less the umask.
void writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, bool executable);
