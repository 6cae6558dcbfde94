// Finds a named section in the message text and writes its lines, expanding the escapes.
//
// The text is NUL-ended lines; a line starting with 0xFF names the section whose body follows.
// Every read is bounded by messageSize: a last line without its NUL simply ends with the text.
// The text has a block of its own (platform/far_memory.h); it is read through a small window in
// the program's own memory, which moves on as the scan and the writing go forward.
#include "dialogs/message_renderer.h"

#include <string.h>

#include "dialogs/screen_layout.h"
#include "platform/console.h"

namespace {

enum : uint16_t {
    TEXT_MAX_SIZE = 32767,
    TEXT_WINDOW = 256,
};

// The text and the piece of it at hand: window[0, length) holds the bytes from offset start on.
struct TextReader {
    const FarBlock* block;
    int16_t size;
    int16_t start;
    int16_t length;
    uint8_t window[TEXT_WINDOW];
};

// Offsets into the text are signed 16-bit; the format caps the text at 32,767 bytes, and the
// header check refuses longer ones, so the cap here only keeps the arithmetic in range.
void startReader(TextReader* text, const FarBlock* block, uint16_t size) {
    text->block = block;
    text->size = block->place == 0 ? (int16_t)0
                                   : (int16_t)(size > TEXT_MAX_SIZE ? (uint16_t)TEXT_MAX_SIZE
                                                                    : size);
    if (block->size < (uint16_t)text->size) {
        text->size = (int16_t)block->size;
    }
    text->start = 0;
    text->length = 0;
}

// Moves the window to start at offset, which is below the text's size.
void moveWindow(TextReader* text, int16_t offset) {
    int16_t left = (int16_t)(text->size - offset);
    text->start = offset;
    text->length = left < (int16_t)TEXT_WINDOW ? left : (int16_t)TEXT_WINDOW;
    dosFarGet(text->block, (uint16_t)offset, text->window, (uint16_t)text->length);
}

// The byte at offset, which is below the text's size. Inline, because the scans read every byte
// of the text through it and the DOS build counts every instruction.
inline __attribute__((always_inline)) uint8_t textAt(TextReader* text, int16_t offset) {
    if ((uint16_t)(offset - text->start) >= (uint16_t)text->length) {
        moveWindow(text, offset);
    }
    return text->window[offset - text->start];
}

// Offset of the line after the one at `offset`; the end of the text if that line has no NUL.
int16_t nextLine(TextReader* text, int16_t offset) {
    int16_t size = text->size;
    while (offset < size && textAt(text, offset) != 0) {
        ++offset;
    }
    return offset < size ? (int16_t)(offset + 1) : size;
}

// Whether the line at `offset` is a section line whose whole name is `name`. A section line cut
// off by the end of the text has the bytes up to that end as its name.
bool namesSection(TextReader* text, int16_t offset, const char* name) {
    if (textAt(text, offset) != MESSAGE_SECTION_MARK) {
        return false;
    }
    const uint8_t* wanted = (const uint8_t*)name;
    int16_t at = (int16_t)(offset + 1);
    while (at < text->size && textAt(text, at) != 0) {
        if (*wanted == 0 || *wanted != textAt(text, at)) {
            return false;
        }
        ++wanted;
        ++at;
    }
    return *wanted == 0;
}

// Returns the offset of the section line named `name`, or -1.
int16_t findSection(TextReader* text, const char* name) {
    for (int16_t offset = 0; offset < text->size; offset = nextLine(text, offset)) {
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
    TextReader text;
    startReader(&text, block, textBytes);
    int16_t size = text.size;
    int16_t offset = findSection(&text, name);
    if (offset < 0) {
        return -1;
    }
    conSetAttr(ATTR_TEXT);
    offset = nextLine(&text, offset);
    while (offset < size && textAt(&text, offset) != MESSAGE_SECTION_MARK) {
        uint8_t ch = textAt(&text, offset);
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
            applyEscape(textAt(&text, (int16_t)(offset + 1)), shown, field);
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
