// The heap of the freestanding DOS build, over the memory DOS gives the program.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void* malloc(size_t size);
void free(void* block);

#ifdef __cplusplus
}
#endif
