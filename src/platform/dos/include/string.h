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

// -ffreestanding makes the compiler call these even for a copy of 4 bytes; through the builtins
// a copy or fill of a known size becomes a few moves, and any other still calls the functions.
#define memcpy(destination, source, count) __builtin_memcpy((destination), (source), (count))
#define memmove(destination, source, count) __builtin_memmove((destination), (source), (count))
#define memset(destination, value, count) __builtin_memset((destination), (value), (count))
