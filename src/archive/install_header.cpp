// Decoding, encoding and checking of the InstallHeader.
#include "archive/install_header.h"

#include <string.h>

#include "archive/byte_order.h"

// Converts the install header between its 90 bytes and the struct, and checks it. Decoding judges
// nothing: the magic and the field limits are tested separately, by headerHasMagic and
// headerFault, so a header's values are unchecked until the caller has asked both.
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

bool readInstallHeaderAt(ArchiveCursor* cursor, InstallHeader* header) {
    uint8_t bytes[INSTALL_HEADER_SIZE];
    // Without this, a short read would decode leftover stack bytes as header fields.
    memset(bytes, 0, sizeof bytes);
    uint16_t got = readArchiveBytes(cursor->source, cursor->offset, bytes, INSTALL_HEADER_SIZE);
    readInstallHeader(bytes, header);
    // Moves the full 90 bytes even after a short read, so only the return value tells the two
    // cases apart.
    cursor->offset += INSTALL_HEADER_SIZE;
    return got == INSTALL_HEADER_SIZE;
}

uint16_t headerFault(const InstallHeader* header, uint16_t* fieldOffset) {
    if (header->messageSize == 0 || header->messageSize > (uint16_t)HEADER_MAX_MESSAGE_SIZE) {
        *fieldOffset = 6;
        return ARCHIVE_HEADER_MESSAGE_SIZE;
    }
    // The field is signed: bytes FF FF decode as -1 and fail the lower bound.
    if (header->versionCount < 0 || header->versionCount > HEADER_MAX_VERSION_COUNT) {
        *fieldOffset = 8;
        return ARCHIVE_HEADER_VERSION_COUNT;
    }
    // A NUL within the 80 bytes is what lets defaultDir be used as a C string.
    if (memchr(header->defaultDir, 0, INSTALL_DIR_SIZE) == nullptr) {
        *fieldOffset = 10;
        return ARCHIVE_HEADER_DEFAULT_DIR;
    }
    *fieldOffset = 0;
    return ARCHIVE_SOUND;
}
