// The tests' fault layer of the POSIX DOS services, so that refusals and a full disk can be
// tested.
#include "platform/host/host_faults.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/host/host_dos.h"

namespace {

// Calls of each operation still to go before the one that fails; 0 when none is to fail.
int callsUntilFailure[HOST_OP_COUNT];
// Whether every call after the failing one fails as well.
bool failingOn[HOST_OP_COUNT];
// Bytes that may still be written before writes come back short; negative when unlimited.
int64_t writeAllowance = -1;

// hostPauseAtCall: the operation, its calls still to go before the pause (0: none), and the two
// files.
int pauseOp = -1;
int callsUntilPause = 0;
std::string pausedPath;
std::string resumePath;

// Long enough for any test to do its part, short enough that a test that died cannot leave a
// process waiting for good.
constexpr int PAUSE_LIMIT_MS = 60000;

void pauseHere() {
    int fd = open(pausedPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        close(fd);
    }
    struct timespec step = {0, 1000000};
    for (int waited = 0; waited < PAUSE_LIMIT_MS && access(resumePath.c_str(), F_OK) != 0;
         ++waited) {
        nanosleep(&step, nullptr);
    }
}

bool diskFreeSet = false;
uint16_t diskFreeClusters;
uint16_t diskFreeSectors;
uint16_t diskFreeBytes;

}  // namespace

void hostFailCall(int op, int nth) {
    if (op < 0 || op >= HOST_OP_COUNT) {
        return;
    }
    callsUntilFailure[op] = nth > 0 ? nth : 0;
    failingOn[op] = false;
}

void hostFailCallsFrom(int op, int nth) {
    hostFailCall(op, nth);
    if (op >= 0 && op < HOST_OP_COUNT) {
        failingOn[op] = nth > 0;
    }
}

void hostShortWriteAfter(int64_t bytes) {
    writeAllowance = bytes < 0 ? -1 : bytes;
}

void hostPauseAtCall(int op, int nth, const char* paused, const char* resume) {
    pauseOp = op;
    callsUntilPause = nth > 0 ? nth : 0;
    pausedPath = paused != nullptr ? paused : "";
    resumePath = resume != nullptr ? resume : "";
}

void hostSetDiskFree(int32_t clusters, uint16_t sectorsPerCluster, uint16_t bytesPerSector) {
    diskFreeSet = clusters >= 0;
    // The figure is a 16-bit count, as the DOS call reports it.
    diskFreeClusters = (uint16_t)(clusters > 0xFFFF ? 0xFFFF : (clusters < 0 ? 0 : clusters));
    diskFreeSectors = sectorsPerCluster;
    diskFreeBytes = bytesPerSector;
}

bool hostCallFails(int op) {
    if (op == pauseOp && callsUntilPause > 0 && --callsUntilPause == 0) {
        pauseHere();
    }
    if (op < 0 || op >= HOST_OP_COUNT || callsUntilFailure[op] == 0) {
        return false;
    }
    if (callsUntilFailure[op] == 1 && failingOn[op]) {
        return true;
    }
    return --callsUntilFailure[op] == 0;
}

int64_t hostWriteAllowance(int64_t wanted) {
    if (writeAllowance < 0 || wanted <= writeAllowance) {
        return wanted;
    }
    return writeAllowance;
}

void hostNoteWritten(int64_t bytes) {
    if (writeAllowance >= 0) {
        writeAllowance = bytes >= writeAllowance ? 0 : writeAllowance - bytes;
    }
}

bool hostDiskFreeOverride(uint16_t* clusters, uint16_t* sectorsPerCluster,
                          uint16_t* bytesPerSector) {
    if (!diskFreeSet) {
        return false;
    }
    *clusters = diskFreeClusters;
    *sectorsPerCluster = diskFreeSectors;
    *bytesPerSector = diskFreeBytes;
    return true;
}

void hostResetFaults() {
    for (int op = 0; op < HOST_OP_COUNT; ++op) {
        callsUntilFailure[op] = 0;
        failingOn[op] = false;
    }
    writeAllowance = -1;
    callsUntilPause = 0;
}
