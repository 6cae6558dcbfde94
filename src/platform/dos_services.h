// DOS file, directory, drive, free-space and process services.
//
// Files are reached through handles; a successful open yields a handle above 0. A name without a
// drive or a leading backslash is taken relative to the current drive and directory; "\" is the
// separator. Transfers are raw bytes. A failing operation returns a negative value.
#pragma once

#include <stdint.h>

enum : uint16_t {
    DOS_ATTR_ARCHIVE = 0x20,
};

enum : uint16_t {
    DOS_MAX_READ = 16386,
};

// Opens an existing file for reading only.
[[nodiscard]] int16_t dosOpenRead(const char* name);

// Opens the installer's own executable for reading only. On DOS this is the file the first
// argument names; a host build may carry its DOS image elsewhere (behind its own program image)
// and then presents that image as a file of its own, offset 0 being the image's first byte.
[[nodiscard]] int16_t dosOpenSelf(const char* firstArgument);

// Reads up to count bytes (at most DOS_MAX_READ): the number read, 0 at the end, negative on error.
[[nodiscard]] int16_t dosRead(int16_t handle, void* buffer, uint16_t count);
// Writes count bytes: the number written (short on a full disk), negative on error.
[[nodiscard]] int16_t dosWrite(int16_t handle, const void* buffer, uint16_t count);
// Positions the handle at offset from the start of the file: the new position or negative.
[[nodiscard]] int32_t dosSeek(int16_t handle, uint32_t offset);
[[nodiscard]] int32_t dosTell(int16_t handle);
// Length of the file, position unchanged; negative on error.
[[nodiscard]] int32_t dosFileLength(int16_t handle);
[[nodiscard]] int16_t dosClose(int16_t handle);

// Creates the file, or truncates an existing one to 0 bytes, open for writing.
[[nodiscard]] int16_t dosCreate(const char* name, uint16_t attribute);
// Creates a file that must not exist yet (an existing entry of that name, of any kind, makes
// it fail), open for writing: the installer's own temporary file, which is to be given another
// name by dosReplace or removed by dosDelete. Until then the host removes it when a signal ends
// the process.
[[nodiscard]] int16_t dosCreateTemp(const char* name);
// Removes a file: 0 or negative.
[[nodiscard]] int16_t dosDelete(const char* name);
// Whether `name` may take a new file: 0 when the name is free, 1 when it holds a plain file that
// may be replaced, negative when something else holds it (a directory, a read-only file, on the
// host a link or a device too).
[[nodiscard]] int16_t dosCanReplace(const char* name);
// Gives the closed file `from` the name `to`. A file of that name goes, or, when keptAs is not
// null, takes the name keptAs instead (a temporary file of dosCreateTemp, closed, which it
// replaces). 1 when an earlier file now bears keptAs, 0 when there was none (keptAs is then
// untouched), negative when nothing changed: `to` is no plain file that may be replaced (see
// dosCanReplace), or a name could not be taken. The file keeps its date; on the host it takes the
// mode of the file it replaces, or the mode dosCreate gives a new file of the name `to`.
[[nodiscard]] int16_t dosReplace(const char* from, const char* to, const char* keptAs = nullptr);
// While deferred, a break that would end the process waits until it is allowed again: on the
// host the signals that end it (DOS ignores Ctrl-Break all the time). For the few calls that
// must not be parted.
void dosDeferBreak(bool defer);
// DOS packed time and date of FAT directory entries; set after the last write and kept on close.
[[nodiscard]] int16_t dosSetFileTime(int16_t handle, uint16_t time, uint16_t date);

// 0 or negative. "\" is the root of the current drive; the current drive never changes.
[[nodiscard]] int16_t dosChangeDir(const char* path);
// Makes one directory level: 0 or negative.
[[nodiscard]] int16_t dosMakeDir(const char* name);
// drive: 0 = A. A drive that does not exist leaves the current drive in force.
void dosSetDrive(int16_t drive);
// Current drive, 0 = A.
[[nodiscard]] int16_t dosGetDrive();
// drive: 1 = A (0 = current). Unsigned 16-bit figures whose product is the free space in bytes;
// 0 or negative.
[[nodiscard]] int16_t dosDiskFree(int16_t drive, uint16_t* availableClusters,
                                  uint16_t* sectorsPerCluster, uint16_t* bytesPerSector);

// The named program takes the installer's place; the name is used unchanged, relative to the
// current directory, with no search of the PATH. arguments is a null-terminated list whose first
// entry (the installer's own path) is not passed on. Returns only on failure.
[[nodiscard]] int16_t dosExecInPlace(const char* program, const char* const* arguments);

// Ends the process with the status, after the console has been given back to the system.
[[noreturn]] void dosExit(int status);

// Text to standard output or standard error, as given (the caller adds the line end). Standard
// error is used only for the last words of a run, so the host gives the console back to the
// system before writing there.
void dosWriteStdout(const char* text);
void dosWriteStderr(const char* text);
