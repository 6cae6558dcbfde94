// CRC-32 of a whole file of the current directory, read through a buffer the caller lends.
#include "target_dir/file_crc32.h"

#include "platform/dos_services.h"
#include "target_dir/crc32.h"

uint32_t fileCrc32(const char* name, uint8_t* buffer, uint16_t bufferSize) {
    uint32_t reg = 0xFFFFFFFFu;
    int16_t handle = dosOpenRead(name);
    if (handle < 0) {
        return 0;
    }
    // A read error ends the reading like the end of the file: the checksum covers what was read.
    for (;;) {
        int16_t got = dosRead(handle, buffer, bufferSize);
        if (got <= 0) {
            break;
        }
        reg = crc32Update(reg, buffer, (uint16_t)got);
    }
    (void)dosClose(handle);   // opened for reading only: nothing to lose
    return ~reg;
}
