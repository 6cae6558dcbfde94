// The free space of a drive in whole KB, from the three figures dosDiskFree reports.
#pragma once

#include <stdint.h>

enum : int32_t {
    FREE_KB_MAX = 0x7FFFFFFF,
};

// clusters * sectorsPerCluster * bytesPerSector / 1024, rounded down. Below 2^31 bytes this is the
// 32-bit product divided as a signed number; a larger figure, which no DOS volume with clusters
// of at most 32 KB reports, stays correct up to FREE_KB_MAX KB and is held there beyond.
int32_t freeSpaceKb(uint16_t clusters, uint16_t sectorsPerCluster, uint16_t bytesPerSector);
