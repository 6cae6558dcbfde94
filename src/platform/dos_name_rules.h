// What DOS refuses in a file name, in one place for the installer's own file name and path
// tests and for the host's DOS services, which must refuse what DOS refuses.
#pragma once

#include <stdint.h>

// A name is at most 8 characters, a dot and 3 more.
enum : uint16_t {
    DOS_NAME_BASE_MAX = 8,
    DOS_NAME_EXTENSION_MAX = 3,
};

// The bytes besides the control bytes that a FAT directory entry may not hold:
// " * + , / : ; < = > ? [ \ ] |. The dot is none of them: it separates the extension. Where the
// control bytes end differs by caller (the host also refuses 0x7F, which no host name holds as a
// character), so each caller tests them itself.
extern const char DOS_NAME_REFUSED[];

[[nodiscard]] bool dosNameRefuses(uint8_t byte);
