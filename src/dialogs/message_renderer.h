// Message sections of the archive's message text, and their rendering with escapes.
#pragma once

#include <stdint.h>

#include "dialogs/message_text.h"
#include "platform/far_memory.h"

enum : uint16_t {
    VERSION_LABEL_SIZE = 32,
};

// The values the escapes %f, %k and %v show.
struct ShownValues {
    int32_t freeKb;                          // %f: free space of the target drive in KB
    int16_t requiredKb;                      // %k: the header's required space, signed
    char versionLabel[VERSION_LABEL_SIZE];   // %v: up to its NUL, or all 32 bytes without one
};

// Where the last %d escape put the cursor: the directory field, in window coordinates.
struct FieldPlace {
    int x;
    int y;
};

// Writes the section with this name of the message text, the block's bytes [0, size), at the
// cursor, expanding the escapes %!, %%, %d, %f, %k and %v; a %d stores the cursor's place in
// *field. Returns 0, or -1 when no section has the name (nothing written, attribute unchanged).
// Ends with ATTR_TEXT current. An empty block is an empty text.
int showSection(const FarBlock* text, uint16_t size, const char* name, const ShownValues* shown,
                FieldPlace* field);
// The same for a text in the program's own memory, text[0, size); a null text is an empty one.
int showSection(const uint8_t* text, uint16_t size, const char* name, const ShownValues* shown,
                FieldPlace* field);
