// Free space in KB without overflowing 32 bits.
#include "driver/free_space.h"

int32_t freeSpaceKb(uint16_t clusters, uint16_t sectorsPerCluster, uint16_t bytesPerSector) {
    // A cluster holds at most 65,535 x 65,535 bytes, which fits 32 bits. Splitting it into whole
    // KB and the rest keeps every partial product within 32 bits: clusters x rest is below 2^26.
    uint32_t clusterBytes = (uint32_t)sectorsPerCluster * bytesPerSector;
    uint32_t wholeKb = clusterBytes / 1024;
    uint32_t restKb = ((uint32_t)clusters * (clusterBytes % 1024)) / 1024;
    if (wholeKb != 0 && clusters > ((uint32_t)FREE_KB_MAX - restKb) / wholeKb) {
        return FREE_KB_MAX;
    }
    return (int32_t)((uint32_t)clusters * wholeKb + restKb);
}
