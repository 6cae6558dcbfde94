// The DOS build's heap: the memory of the program's block above .bss.
#pragma once

#include <stdint.h>

// Takes the bytes from start to end (offsets in the data segment) as the heap.
void heapInit(uint32_t start, uint32_t end);
// Highest heap offset ever in use, for the memory figures of the test build.
uint32_t heapHighWater();
