// Message sections of the archive's message text, and their rendering with escapes.
#pragma once

#include <stdint.h>

enum : uint8_t {
    ATTR_BACKDROP = 0x7E,
    ATTR_TITLE = 0x1F,
    ATTR_HELP = 0x17,
    ATTR_TEXT = 0x1E,
    ATTR_FIELD = 0x0F,
    ATTR_PLAIN = 0x07,
};

enum : uint8_t {
    MESSAGE_SECTION_MARK = 0xFF,
};

// Writes the section of installState.messageText with this name at the cursor, expanding the
// escapes %!, %%, %d, %f, %k and %v. Returns 0, or -1 when no section has the name (nothing
// written, attribute unchanged). Ends with ATTR_TEXT current.
int showSection(const char* name);
