// Message sections of the archive's message text, and their rendering with escapes.
#pragma once

#include <stdint.h>

enum : uint8_t {
    MESSAGE_SECTION_MARK = 0xFF,
};

// Writes the section of installState.messageText with this name at the cursor, expanding the
// escapes %!, %%, %d, %f, %k and %v. Returns 0, or -1 when no section has the name (nothing
// written, attribute unchanged). Ends with ATTR_TEXT current.
int showSection(const char* name);
