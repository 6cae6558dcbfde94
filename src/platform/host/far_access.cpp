// Reading and writing the large buffers' blocks on the host, where a block is plain memory. Every
// program that links the core gets these, the tools that only decode streams included.
#include <string.h>

#include "platform/far_memory.h"

namespace {

uint8_t* bytesOf(const FarBlock* block) {
    return (uint8_t*)block->place;
}

}  // namespace

FarBlock dosFarOfNear(const void* bytes, uint16_t size) {
    return FarBlock{(uintptr_t)bytes, size};
}

void dosFarGet(const FarBlock* block, uint16_t offset, void* to, uint16_t count) {
    memcpy(to, bytesOf(block) + offset, count);
}

void dosFarPut(const FarBlock* block, uint16_t offset, const void* from, uint16_t count) {
    memcpy(bytesOf(block) + offset, from, count);
}

void dosFarCopyForward(const FarBlock* block, uint16_t to, uint16_t from, uint16_t count) {
    uint8_t* bytes = bytesOf(block);
    for (uint16_t i = 0; i < count; ++i) {
        bytes[to + i] = bytes[from + i];
    }
}
