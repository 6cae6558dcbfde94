// The tests' fault layer of the POSIX DOS services, so that refusals and a full disk can be
// tested.
#include "platform/host/host_faults.h"

#include "platform/host/host_dos.h"

namespace {

// Calls of each operation still to go before the one that fails; 0 when none is to fail.
int callsUntilFailure[HOST_OP_COUNT];
// Bytes that may still be written before writes come back short; negative when unlimited.
int64_t writeAllowance = -1;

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
}

void hostShortWriteAfter(int64_t bytes) {
    writeAllowance = bytes < 0 ? -1 : bytes;
}

void hostSetDiskFree(int32_t clusters, uint16_t sectorsPerCluster, uint16_t bytesPerSector) {
    diskFreeSet = clusters >= 0;
    // The figure is a 16-bit count, as the DOS call reports it.
    diskFreeClusters = (uint16_t)(clusters > 0xFFFF ? 0xFFFF : (clusters < 0 ? 0 : clusters));
    diskFreeSectors = sectorsPerCluster;
    diskFreeBytes = bytesPerSector;
}

bool hostCallFails(int op) {
    if (op < 0 || op >= HOST_OP_COUNT || callsUntilFailure[op] == 0) {
        return false;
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
    for (int& calls : callsUntilFailure) {
        calls = 0;
    }
    writeAllowance = -1;
}
