// The DOS build's memory: the program's own block (PSP, code, data segment with the stack and
// .bss) and the blocks of the large buffers (platform/far_memory.h) above it.
#pragma once

#include <stdint.h>

// Paragraphs of the program's own block, which the start-up cuts to this size; set by dosStart.
extern uint16_t programParagraphs;
// The most bytes the large buffers' blocks held at one time, for the test build's figures.
uint32_t farMemoryHighWater();
