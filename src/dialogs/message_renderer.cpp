// Finds a named section in the message text and writes its lines, expanding the escapes.
//
// The text's layout and its reading through a window are dialogs/message_text.h. Every read is
// bounded by messageSize: a last line without its NUL simply ends with the text.
#include "dialogs/message_renderer.h"

#include <string.h>

#include "dialogs/screen_layout.h"
#include "platform/console.h"

namespace {

// Whether the line at `offset` is a section line whose whole name is `name`. A section line cut
// off by the end of the text has the bytes up to that end as its name.
bool namesSection(MessageText* text, int16_t offset, const char* name) {
    if (!isSectionLine(text, offset)) {
        return false;
    }
    const uint8_t* wanted = (const uint8_t*)name;
    int16_t at = (int16_t)(offset + 1);
    while (at < text->size && messageByte(text, at) != 0) {
        if (*wanted == 0 || *wanted != messageByte(text, at)) {
            return false;
        }
        ++wanted;
        ++at;
    }
    return *wanted == 0;
}

// Returns the offset of the section line named `name`, or -1.
int16_t findSection(MessageText* text, const char* name) {
    for (int16_t offset = 0; offset < text->size; offset = nextMessageLine(text, offset)) {
        if (namesSection(text, offset, name)) {
            return offset;
        }
    }
    return -1;
}

void writeVersionLabel(const char* versionLabel) {
    // The label buffer need not hold a NUL (the scan copies a fixed-width field into it), so it
    // is written from a copy that has one.
    char label[VERSION_LABEL_SIZE + 1];
    memcpy(label, versionLabel, VERSION_LABEL_SIZE);
    label[VERSION_LABEL_SIZE] = 0;
    conPrintf("%s", label);
}

void applyEscape(uint8_t letter, const ShownValues* shown, FieldPlace* field) {
    switch (letter) {
    case '!':
        conSetAttr(ATTR_TITLE);
        break;
    case '%':
        conPutChar('%');
        break;
    case 'd':
        field->x = conWhereX();
        field->y = conWhereY();
        break;
    case 'f':
        conPrintf("%ld", (long)shown->freeKb);
        break;
    case 'k':
        // requiredKb is signed 16-bit in the header; widened with its sign.
        conPrintf("%ld", (long)(int32_t)shown->requiredKb);
        break;
    case 'v':
        writeVersionLabel(shown->versionLabel);
        break;
    default:
        // Any other escape letter, NUL and 0xFF included, is consumed and shows nothing.
        break;
    }
}

}  // namespace

int showSection(const FarBlock* block, uint16_t textBytes, const char* name,
                const ShownValues* shown, FieldPlace* field) {
    MessageText text;
    openMessageText(&text, block, textBytes);
    int16_t size = text.size;
    int16_t offset = findSection(&text, name);
    if (offset < 0) {
        return -1;
    }
    conSetAttr(ATTR_TEXT);
    offset = nextMessageLine(&text, offset);
    while (offset < size && messageByte(&text, offset) != MESSAGE_SECTION_MARK) {
        uint8_t ch = messageByte(&text, offset);
        if (ch == 0) {
            conPutChar(CON_CHAR_CR);
            conPutChar(CON_CHAR_LF);
            conSetAttr(ATTR_TEXT);
            ++offset;
        } else if (ch == '%') {
            if (offset + 1 >= size) {
                // A "%" as the text's very last byte has no letter: it shows nothing.
                break;
            }
            applyEscape(messageByte(&text, (int16_t)(offset + 1)), shown, field);
            offset = (int16_t)(offset + 2);
        } else {
            conPutChar(ch);
            ++offset;
        }
    }
    conSetAttr(ATTR_TEXT);
    return 0;
}

int showSection(const uint8_t* text, uint16_t size, const char* name, const ShownValues* shown,
                FieldPlace* field) {
    FarBlock block = text == nullptr ? FarBlock{0, 0} : dosFarOfNear(text, size);
    return showSection(&block, size, name, shown, field);
}
