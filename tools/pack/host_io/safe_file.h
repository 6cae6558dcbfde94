// Every file dosinst-pack reads or writes goes through here, so that no command can harm a file it
// does not own, hang on a file that never ends, or leave half a file behind:
// - inputs are opened without blocking, checked with fstat (regular files only) and read up to a
//   bound that the caller takes from the format;
// - an output is decided before anything is read: a regular or missing file is replaced through
//   a temporary file beside it (symbolic links followed, the link kept), a device or FIFO is
//   written into, an open descriptor (/dev/stdout, /dev/fd/N) is written through, anything else
//   is refused, and so is an output that is the same file as an input;
// - temporary files are removed when the program is ended by SIGINT, SIGTERM or SIGHUP, which
//   then ends it by the same signal.
// - a scratch directory (the preview's and the checks' drive C:) is removed by its owner while
//   the same signals are held back, so that they end the program only once it is gone.
// Failures are thrown as PackError with one line of text.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

// The whole regular file at path. Refused (status 2) when it cannot be opened, is not a regular
// file, or holds more than limit bytes (said from its size, before reading: what names what the
// file was to be, "an installer"). Refused (status 1) when it is the claimed output. With info,
// the file's fstat.
std::vector<uint8_t> readInputFile(const std::string& path, uint64_t limit, const char* what,
                                   struct stat* info = nullptr);

// The same refusals without reading the file, for an input that another reader takes in after.
void checkInputFile(const std::string& path, uint64_t limit, const char* what);

// The same file a piece at a time, for files that are only summed, never kept.
void readInputPieces(const std::string& path, uint64_t limit, const char* what,
                     const std::function<void(const uint8_t*, size_t)>& take,
                     struct stat* info = nullptr);

enum : int {
    OUTPUT_FILE = 0,         // replaced through a temporary file in its directory
    OUTPUT_STREAM = 1,       // a character device or FIFO, opened and written into
    OUTPUT_DESCRIPTOR = 2,   // one of this process's open descriptors, written through
};

struct OutputTarget {
    std::string name;         // as the user gave it, for messages
    int kind = OUTPUT_FILE;
    std::string path;         // FILE: the file to replace, links resolved; STREAM: what to open
    int descriptor = -1;      // DESCRIPTOR
};

// Decides where -o writes ("-": standard output) and remembers the file, so that no input read later can be it. Refuses
// a directory or another kind of file (status 2), and an output that is the same file as one of
// the named inputs (status 1), before anything is read or written.
OutputTarget claimOutput(const std::string& name, const std::vector<std::string>& inputs);

// Writes the bytes to the claimed output. A replaced file gets mode 0666, or 0777 when
// executable, less the umask; a failure leaves the former file as it was.
void commitOutput(const OutputTarget& target, const std::vector<uint8_t>& bytes, bool executable);

// Flushes standard output; a failure there (a full disk behind a redirection, a closed
// descriptor) is refused (status 2), as for any output.
void flushStandardOutput();

// Writes name in the directory (an open handle) under a temporary name and renames it into place
// once complete, with the modification time and the mode as above. Never writes through a
// symbolic link and never replaces a file that was read as an input. False with the reason.
bool writeFileInDirectory(int directory, const std::string& name, const std::vector<uint8_t>& data,
                          time_t modified, bool executable, std::string* why);

// A new empty directory under TMPDIR (or /tmp), for a drive C: of the installer's procedures;
// empty when none can be made. The caller removes it, under a SignalHold.
std::string makeScratchDirectory();

// Holds back the signals that remove temporary files (SIGINT, SIGTERM, SIGHUP) from its making to its end, so that a signal that comes
// while a scratch directory exists ends the program only once the directory is gone: the signal
// is delivered when the hold ends.
struct SignalHold {
    sigset_t previous;
    SignalHold();
    ~SignalHold();
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;
};
