// Finds a named section in the message text and writes its lines, expanding the escapes.
//
// The text is NUL-ended lines; a line starting with 0xFF names the section whose body follows.
// Every read is bounded by messageSize: a last line without its NUL simply ends with the text.
#include "dialogs/message_renderer.h"

#include <string.h>

#include "dialogs/screen_layout.h"
#include "driver/run_state.h"
#include "platform/console.h"

namespace {

// Offsets into the text are signed 16-bit; the format caps the text at 32,767 bytes, and the
// header check refuses longer ones, so the cap here only keeps the arithmetic in range.
int16_t textSize() {
    if (installState.messageText == nullptr) {
        return 0;
    }
    uint16_t size = installState.header.messageSize;
    if (size > (uint16_t)HEADER_MAX_MESSAGE_SIZE) {
        size = (uint16_t)HEADER_MAX_MESSAGE_SIZE;
    }
    return (int16_t)size;
}

// Offset of the line after the one at `offset`; the end of the text if that line has no NUL.
int16_t nextLine(const uint8_t* text, int16_t size, int16_t offset) {
    while (offset < size && text[offset] != 0) {
        ++offset;
    }
    return offset < size ? (int16_t)(offset + 1) : size;
}

// Whether the line at `offset` is a section line whose whole name is `name`. A section line cut
// off by the end of the text has the bytes up to that end as its name.
bool namesSection(const uint8_t* text, int16_t size, int16_t offset, const char* name) {
    if (text[offset] != MESSAGE_SECTION_MARK) {
        return false;
    }
    const uint8_t* wanted = (const uint8_t*)name;
    int16_t at = (int16_t)(offset + 1);
    while (at < size && text[at] != 0) {
        if (*wanted == 0 || *wanted != text[at]) {
            return false;
        }
        ++wanted;
        ++at;
    }
    return *wanted == 0;
}

// Returns the offset of the section line named `name`, or -1.
int16_t findSection(const char* name) {
    const uint8_t* text = installState.messageText;
    int16_t size = textSize();
    for (int16_t offset = 0; offset < size; offset = nextLine(text, size, offset)) {
        if (namesSection(text, size, offset, name)) {
            return offset;
        }
    }
    return -1;
}

void writeVersionLabel() {
    // The label buffer need not hold a NUL (the scan copies a fixed-width field into it), so it
    // is written from a copy that has one.
    char label[VERSION_LABEL_SIZE + 1];
    memcpy(label, versionLabel, VERSION_LABEL_SIZE);
    label[VERSION_LABEL_SIZE] = 0;
    conPrintf("%s", label);
}

void applyEscape(uint8_t letter) {
    switch (letter) {
    case '!':
        conSetAttr(ATTR_TITLE);
        break;
    case '%':
        conPutChar('%');
        break;
    case 'd':
        fieldX = conWhereX();
        fieldY = conWhereY();
        break;
    case 'f':
        conPrintf("%ld", (long)freeKb);
        break;
    case 'k':
        // requiredKb is signed 16-bit in the header; widened with its sign.
        conPrintf("%ld", (long)(int32_t)installState.header.requiredKb);
        break;
    case 'v':
        writeVersionLabel();
        break;
    default:
        // Any other escape letter, NUL and 0xFF included, is consumed and shows nothing.
        break;
    }
}

}  // namespace

int showSection(const char* name) {
    int16_t offset = findSection(name);
    if (offset < 0) {
        return -1;
    }
    const uint8_t* text = installState.messageText;
    int16_t size = textSize();
    conSetAttr(ATTR_TEXT);
    offset = nextLine(text, size, offset);
    while (offset < size && text[offset] != MESSAGE_SECTION_MARK) {
        uint8_t ch = text[offset];
        if (ch == 0) {
            conPutChar(13);
            conPutChar(10);
            conSetAttr(ATTR_TEXT);
            ++offset;
        } else if (ch == '%') {
            if (offset + 1 >= size) {
                // A "%" as the text's very last byte has no letter: it shows nothing.
                break;
            }
            applyEscape(text[offset + 1]);
            offset = (int16_t)(offset + 2);
        } else {
            conPutChar(ch);
            ++offset;
        }
    }
    conSetAttr(ATTR_TEXT);
    return 0;
}
