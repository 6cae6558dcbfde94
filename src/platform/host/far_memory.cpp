// The large buffers' blocks on the host: plain memory from malloc, one allocation a block; the
// tests' fault layer can refuse a reservation as DOS refuses one that does not fit. Reading and
// writing them is far_access.cpp.
#include "platform/far_memory.h"

#include <stdlib.h>

#include "platform/host/host_dos.h"
#include "platform/host/host_faults.h"

bool dosFarReserve(FarBlock* blocks, const uint16_t* sizes, uint16_t count,
                   FarShortfall* shortfall) {
    uint32_t needed = 0;
    for (uint16_t i = 0; i < count; ++i) {
        blocks[i] = FarBlock{0, 0};
        needed += sizes[i];
    }
    bool refused = hostCallFails(HOST_OP_FAR_RESERVE);
    for (uint16_t i = 0; i < count && !refused; ++i) {
        if (sizes[i] == 0) {
            continue;
        }
        void* bytes = malloc(sizes[i]);
        if (bytes == nullptr) {
            refused = true;
            break;
        }
        blocks[i] = FarBlock{(uintptr_t)bytes, sizes[i]};
    }
    if (refused) {
        dosFarRelease(blocks, count);
        // The host cannot say how much it could have given.
        *shortfall = FarShortfall{needed, 0};
        return false;
    }
    return true;
}

void dosFarRelease(FarBlock* blocks, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        free((void*)blocks[i].place);
        blocks[i] = FarBlock{0, 0};
    }
}
