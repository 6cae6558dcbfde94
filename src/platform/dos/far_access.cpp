// Reading and writing the large buffers' blocks on DOS: the block's segment in GS or ES for one
// string instruction, with offsets below 64 KB, so that every access stays inside its segment in
// real and in virtual 8086 mode.
#include <stdint.h>

#include "platform/dos/far_copy.h"
#include "platform/far_memory.h"

void dosFarGet(const FarBlock* block, uint16_t offset, void* to, uint16_t count) {
    farCopyIn((uint16_t)block->place, offset, to, count);
}

void dosFarPut(const FarBlock* block, uint16_t offset, const void* from, uint16_t count) {
    farCopyOut((uint16_t)block->place, offset, from, count);
}

void dosFarCopyForward(const FarBlock* block, uint16_t to, uint16_t from, uint16_t count) {
    farCopyWithin((uint16_t)block->place, to, from, count);
}
