// The few string and memory operations of the freestanding DOS build.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void* memcpy(void* destination, const void* source, size_t count);
void* memmove(void* destination, const void* source, size_t count);
void* memset(void* destination, int value, size_t count);
int memcmp(const void* first, const void* second, size_t count);
size_t strlen(const char* text);
int strcmp(const char* first, const char* second);
void* memchr(const void* block, int value, size_t count);

#ifdef __cplusplus
}
#endif
