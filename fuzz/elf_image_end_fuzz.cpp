// Any file content through the ELF end finding: it must never read outside the file or crash,
// and an end it reports lies within the file.
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/host/self_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int fd = memfd_create("elf", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != (ssize_t)size) {
        return 0;
    }
    int64_t end = findElfImageEnd(fd);
    if (end > (int64_t)size) {
        abort();
    }
    return 0;
}
