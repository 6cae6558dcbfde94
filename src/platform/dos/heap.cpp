// malloc and free over one contiguous region, first fit with coalescing. The installer takes the
// message text and version table once and the decoder's dictionary once per chunk, so a simple
// list of blocks serves it without fragmenting.
#include "platform/dos/heap.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

namespace {

// Every block starts with a 4-byte word: its whole size in bytes (a multiple of 4) with bit 0
// set while it is free. The blocks cover the heap from start to end without gaps.
enum : uint32_t {
    BLOCK_HEADER = 4,
    BLOCK_FREE = 1,
};

uint32_t heapStart;
uint32_t heapEnd;
uint32_t highWater;

uint32_t& headerAt(uint32_t offset) {
    return *(uint32_t*)offset;
}

// Merges the free blocks that follow the free block at offset into it.
void coalesce(uint32_t offset) {
    uint32_t size = headerAt(offset) & ~BLOCK_FREE;
    while (offset + size < heapEnd && (headerAt(offset + size) & BLOCK_FREE) != 0) {
        size += headerAt(offset + size) & ~BLOCK_FREE;
    }
    headerAt(offset) = size | BLOCK_FREE;
}

}  // namespace

void heapInit(uint32_t start, uint32_t end) {
    heapStart = (start + 3) & ~3u;
    heapEnd = end & ~3u;
    highWater = heapStart;
    if (heapEnd > heapStart + BLOCK_HEADER) {
        headerAt(heapStart) = (heapEnd - heapStart) | BLOCK_FREE;
    } else {
        heapEnd = heapStart;
    }
}

uint32_t heapHighWater() {
    return highWater;
}

extern "C" void* malloc(size_t size) {
    if (size == 0 || size > heapEnd - heapStart) {
        return nullptr;
    }
    uint32_t need = ((uint32_t)size + BLOCK_HEADER + 3) & ~3u;
    for (uint32_t offset = heapStart; offset < heapEnd;) {
        uint32_t header = headerAt(offset);
        if ((header & BLOCK_FREE) != 0) {
            coalesce(offset);
            header = headerAt(offset);
            uint32_t blockSize = header & ~BLOCK_FREE;
            if (blockSize >= need) {
                if (blockSize - need >= 2 * BLOCK_HEADER) {
                    headerAt(offset + need) = (blockSize - need) | BLOCK_FREE;
                    blockSize = need;
                }
                headerAt(offset) = blockSize;
                if (offset + blockSize > highWater) {
                    highWater = offset + blockSize;
                }
                return (void*)(offset + BLOCK_HEADER);
            }
        }
        offset += header & ~BLOCK_FREE;
    }
    return nullptr;
}

extern "C" void free(void* block) {
    if (block == nullptr) {
        return;
    }
    uint32_t offset = (uint32_t)block - BLOCK_HEADER;
    headerAt(offset) |= BLOCK_FREE;
    coalesce(offset);
}
