// InstallHeader: the 90-byte record at the start of an install archive.
#pragma once

#include <stdint.h>

#include "archive/archive_source.h"

enum : uint16_t {
    ARCHIVE_MAGIC1 = 0x1959,
    ARCHIVE_MAGIC2 = 0x6431,
    INSTALL_HEADER_SIZE = 90,
    INSTALL_DIR_SIZE = 80,
};

// The largest values the format allows; anything beyond is a damaged archive.
enum : int16_t {
    HEADER_MAX_MESSAGE_SIZE = 32767,
    HEADER_MAX_VERSION_COUNT = 2978,
};

struct InstallHeader {
    uint16_t magic1;        // offset 0: 0x1959, bytes 59 19
    uint16_t magic2;        // offset 2: 0x6431, bytes 31 64
    int16_t requiredKb;     // offset 4: space needed on the target drive, KB, signed
    uint16_t messageSize;   // offset 6: decoded length of the message text, 1 to 32,767
    int16_t versionCount;   // offset 8: version records; 0 for a full installation, else 1 to 2,978
    char defaultDir[INSTALL_DIR_SIZE];  // offset 10: NUL-terminated, at most 79 characters
};

void readInstallHeader(const uint8_t* bytes, InstallHeader* header);
// Reads the header at the cursor and moves the cursor past it. Bytes the source does not deliver
// read as zeros; false when not all 90 were there.
bool readInstallHeaderAt(ArchiveCursor* cursor, InstallHeader* header);
void writeInstallHeader(const InstallHeader* header, uint8_t* bytes);

// The archive is present when it begins with the bytes 59 19 31 64.
bool headerHasMagic(const InstallHeader* header);

// Fields outside the format, tested in this order: messageSize 0 or above 32,767, versionCount
// outside 0 to 2,978, a defaultDir without a NUL within its 80 bytes. Returns ARCHIVE_SOUND, or
// the first such field's fault with its offset in the header in *fieldOffset.
[[nodiscard]] uint16_t headerFault(const InstallHeader* header, uint16_t* fieldOffset);
