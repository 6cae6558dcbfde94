// memcpy, memmove, memset, memcmp, memchr, strlen and strcmp for the DOS build, as string
// instructions over the flat data segment (ES = DS; the direction flag is kept clear).
#include <stddef.h>
#include <stdint.h>
#include <string.h>

extern "C" {

// The copies and fills go by dwords (rep movsd, rep stosd) and do the last 0 to 3 bytes alone; a
// repeated string instruction costs about one clock per element on a 386, so dwords are four
// times as fast as bytes. The compiler's builtins (string.h) take the copies of a known size.
void* (memcpy)(void* destination, const void* source, size_t count) {
    void* d = destination;
    size_t dwords = count >> 2;
    size_t bytes = count & 3;
    asm volatile("addr32 rep movsl\n\t"
                 "movl %3, %%ecx\n\t"
                 "addr32 rep movsb"
                 : "+D"(d), "+S"(source), "+c"(dwords)
                 : "r"(bytes)
                 : "memory");
    return destination;
}

void* (memmove)(void* destination, const void* source, size_t count) {
    uint8_t* d = (uint8_t*)destination;
    const uint8_t* s = (const uint8_t*)source;
    if (d <= s || d >= s + count) {
        return memcpy(destination, source, count);
    }
    // Overlapping with the destination above the source: from the end backwards, the last 0 to
    // 3 bytes first, then the dwords.
    size_t bytes = count & 3;
    size_t dwords = count >> 2;
    d += count - 1;
    s += count - 1;
    asm volatile("std\n\t"
                 "addr32 rep movsb\n\t"
                 "subl $3, %%esi\n\t"
                 "subl $3, %%edi\n\t"
                 "movl %3, %%ecx\n\t"
                 "addr32 rep movsl\n\t"
                 "cld"
                 : "+D"(d), "+S"(s), "+c"(bytes)
                 : "r"(dwords)
                 : "memory");
    return destination;
}

void* (memset)(void* destination, int value, size_t count) {
    void* d = destination;
    uint32_t pattern = (uint8_t)value * 0x01010101u;
    size_t dwords = count >> 2;
    size_t bytes = count & 3;
    asm volatile("addr32 rep stosl\n\t"
                 "movl %3, %%ecx\n\t"
                 "addr32 rep stosb"
                 : "+D"(d), "+c"(dwords)
                 : "a"(pattern), "r"(bytes)
                 : "memory");
    return destination;
}

int memcmp(const void* first, const void* second, size_t count) {
    const uint8_t* a = (const uint8_t*)first;
    const uint8_t* b = (const uint8_t*)second;
    for (size_t i = 0; i < count; ++i) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}

void* memchr(const void* block, int value, size_t count) {
    const uint8_t* p = (const uint8_t*)block;
    for (size_t i = 0; i < count; ++i) {
        if (p[i] == (uint8_t)value) {
            return (void*)(p + i);
        }
    }
    return nullptr;
}

size_t strlen(const char* text) {
    size_t length = 0;
    while (text[length] != 0) {
        ++length;
    }
    return length;
}

}  // extern "C"

extern "C" int strcmp(const char* first, const char* second) {
    const uint8_t* a = (const uint8_t*)first;
    const uint8_t* b = (const uint8_t*)second;
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b ? 0 : (*a < *b ? -1 : 1);
}
