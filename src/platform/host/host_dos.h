// Host-only controls of the POSIX DOS services, for tests and the host's own start-up: where
// drive C: lies, which file stands in for the installer's own executable, and refusing the n-th
// call of an operation so that disk-full and refusal paths can be tested. The last five exist
// only in the tests' fault layer (platform/host/host_faults.h).
#pragma once

#include <stdint.h>

// Closes every handle and makes rootDir drive C:, its current directory the root. Without a call
// the services start lazily with the process's working directory as drive C:.
void hostDosReset(const char* rootDir);

// The file whose appended DOS image dosOpenSelf presents (default /proc/self/exe). The program
// image is a host executable followed by the DOS image.
void hostSetSelfPath(const char* path);
// As hostSetSelfPath, for a file that may as well be a DOS image by itself (a DOS-format
// installer, as the packing tool's preview reads it): a file that is no ELF image is then
// presented whole instead of as an empty image.
void hostSetSelfFile(const char* path);

// With true, writes into files report every byte written but keep none, so that the packing
// tool's preview can run the installer's copying, its file list and its dates without filling
// the disk with the files' data. Stays until changed.
void hostDiscardFileData(bool discard);

// The host path of drive C:'s current directory (valid until the next call).
const char* hostCurrentDir();

// Operations whose calls can be made to fail.
enum : int {
    HOST_OP_OPEN_READ = 0,
    HOST_OP_READ,
    HOST_OP_WRITE,       // a failing write writes nothing and returns -1; see hostShortWriteAfter
    HOST_OP_CREATE,
    HOST_OP_CLOSE,
    HOST_OP_SET_TIME,
    HOST_OP_CHANGE_DIR,
    HOST_OP_MAKE_DIR,
    HOST_OP_DISK_FREE,
    HOST_OP_DELETE,
    HOST_OP_REPLACE,     // fails without renaming or removing anything
    HOST_OP_FAR_RESERVE,   // a large buffer's memory (platform/far_memory.h)
    HOST_OP_COUNT
};

// The nth call of op from now on (1 = the next one) fails; 0 cancels. Reset by hostDosReset.
void hostFailCall(int op, int nth);

// As hostFailCall, and every call after that one fails too (a disk that refuses all writes).
void hostFailCallsFrom(int op, int nth);

// After `bytes` more bytes have been written in all, writes come back short, as on a full disk;
// a negative value cancels. Reset by hostDosReset.
void hostShortWriteAfter(int64_t bytes);

// When the nth call of op from now on (1 = the next one) begins, the process creates the file
// `paused` and waits until the file `resume` exists (at most a minute), so that a test can act
// on another process at that point; 0 cancels. Reset by hostDosReset.
void hostPauseAtCall(int op, int nth, const char* paused, const char* resume);

// Makes dosDiskFree report these figures instead of the file system's; clusters < 0 cancels.
void hostSetDiskFree(int32_t clusters, uint16_t sectorsPerCluster, uint16_t bytesPerSector);
