// Decoding, encoding and checking of the InstallHeader.
#include "archive/install_header.h"

#include <string.h>

#include "archive/byte_order.h"

void readInstallHeader(const uint8_t* bytes, InstallHeader* header) {
    header->magic1 = readLe16(bytes + 0);
    header->magic2 = readLe16(bytes + 2);
    header->requiredKb = (int16_t)readLe16(bytes + 4);
    header->messageSize = readLe16(bytes + 6);
    header->versionCount = (int16_t)readLe16(bytes + 8);
    memcpy(header->defaultDir, bytes + 10, INSTALL_DIR_SIZE);
}

void writeInstallHeader(const InstallHeader* header, uint8_t* bytes) {
    writeLe16(bytes + 0, header->magic1);
    writeLe16(bytes + 2, header->magic2);
    writeLe16(bytes + 4, (uint16_t)header->requiredKb);
    writeLe16(bytes + 6, header->messageSize);
    writeLe16(bytes + 8, (uint16_t)header->versionCount);
    memcpy(bytes + 10, header->defaultDir, INSTALL_DIR_SIZE);
}

bool headerHasMagic(const InstallHeader* header) {
    return header->magic1 == ARCHIVE_MAGIC1 && header->magic2 == ARCHIVE_MAGIC2;
}

const char* headerFault(const InstallHeader* header) {
    if (header->messageSize == 0 || header->messageSize > (uint16_t)HEADER_MAX_MESSAGE_SIZE) {
        return "message size outside 1 to 32767";
    }
    if (header->versionCount < 0 || header->versionCount > HEADER_MAX_VERSION_COUNT) {
        return "version count outside 0 to 2978";
    }
    if (memchr(header->defaultDir, 0, INSTALL_DIR_SIZE) == nullptr) {
        return "default directory without its terminating NUL";
    }
    return nullptr;
}
