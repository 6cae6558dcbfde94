// memcpy, memmove, memset, memcmp, memchr, strlen and strcmp for the DOS build, as string instructions over the
// flat data segment (ES = DS; the direction flag is kept clear).
#include <stddef.h>
#include <stdint.h>
#include <string.h>

extern "C" {

void* memcpy(void* destination, const void* source, size_t count) {
    void* d = destination;
    asm volatile("addr32 rep movsb"
                 : "+D"(d), "+S"(source), "+c"(count)
                 :
                 : "memory");
    return destination;
}

void* memmove(void* destination, const void* source, size_t count) {
    uint8_t* d = (uint8_t*)destination;
    const uint8_t* s = (const uint8_t*)source;
    if (d <= s || d >= s + count) {
        return memcpy(destination, source, count);
    }
    // Overlapping with the destination above the source: copy from the end backwards.
    d += count - 1;
    s += count - 1;
    asm volatile("std\n\taddr32 rep movsb\n\tcld"
                 : "+D"(d), "+S"(s), "+c"(count)
                 :
                 : "memory");
    return destination;
}

void* memset(void* destination, int value, size_t count) {
    void* d = destination;
    asm volatile("addr32 rep stosb"
                 : "+D"(d), "+c"(count)
                 : "a"(value)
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
