// Turning a load module of the DOS build into the stub that the MZ writer lays out.
#include "pack/format/dos_load_module.h"

#include <cstring>

#include "archive/byte_order.h"

namespace {

enum : size_t {
    DESCRIPTION_OFFSET = 2,   // behind the two-byte jump over the description
    DESCRIPTION_SIZE = 10,    // "DILM", SS, SP, paragraphs needed
};

}  // namespace

bool dosStubFromLoadModule(const uint8_t* bytes, size_t size, DosStub* stub) {
    if (size < DESCRIPTION_OFFSET + DESCRIPTION_SIZE ||
        std::memcmp(bytes + DESCRIPTION_OFFSET, "DILM", 4) != 0) {
        return false;
    }
    stub->loadModule.assign(bytes, bytes + size);
    stub->relocations.clear();   // the module addresses its data through its own segment words
    stub->initialIp = 0;
    stub->initialCs = 0;
    stub->initialSs = readLe16(bytes + DESCRIPTION_OFFSET + 4);
    stub->initialSp = readLe16(bytes + DESCRIPTION_OFFSET + 6);
    stub->minAlloc = readLe16(bytes + DESCRIPTION_OFFSET + 8);
    stub->maxAlloc = 0xFFFF;     // the heap grows into whatever DOS gives
    return true;
}
