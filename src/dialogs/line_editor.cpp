// The one-line directory editor: typing always inserts, typed letters are stored upper-cased,
// and what a path cannot hold is refused with a short tone.
//
// Length and cursor index live outside the buffer while editing; the NUL is written at the end,
// so an entry text longer than the field stays whole until the user deletes from it.
#include "dialogs/line_editor.h"

#include <string.h>

#include "platform/console.h"

namespace {

enum : unsigned {
    REFUSAL_TONE_HZ = 300,
    REFUSAL_TONE_MS = 20,
};

bool isRefused(const char* refused, int code) {
    for (const char* p = refused; *p != 0; ++p) {
        if ((uint8_t)*p == code) {
            return true;
        }
    }
    return false;
}

void refuse() {
    conSound(REFUSAL_TONE_HZ);
    conDelay(REFUSAL_TONE_MS);
    conNoSound();
}

// The whole field, maxLen cells from (x, y): the text, then blanks. A field that runs past the
// window's right edge continues from the left column of the same row (the console's rule).
void drawField(int x, int y, const char* buffer, int length, int maxLen) {
    conGoto(x, y);
    for (int i = 0; i < maxLen; ++i) {
        conPutChar(i < length ? (uint8_t)buffer[i] : (uint8_t)' ');
    }
}

void removeAt(char* buffer, int* length, int index) {
    memmove(buffer + index, buffer + index + 1, (size_t)(*length - index - 1));
    --*length;
}

void typeCharacter(char* buffer, int* length, int* index, int maxLen, const char* refused,
                   int code) {
    if (*length >= maxLen || code <= 32 || isRefused(refused, code)) {
        refuse();
        return;
    }
    if (code >= 'a' && code <= 'z') {
        code -= 'a' - 'A';
    }
    memmove(buffer + *index + 1, buffer + *index, (size_t)(*length - *index));
    buffer[*index] = (char)code;
    ++*length;
    ++*index;
}

void extendedKey(char* buffer, int* length, int* index, int scan) {
    switch (scan) {
    case CON_SCAN_HOME:
        *index = 0;
        break;
    case CON_SCAN_LEFT:
        if (*index > 0) {
            --*index;
        }
        break;
    case CON_SCAN_RIGHT:
        if (*index < *length) {
            ++*index;
        }
        break;
    case CON_SCAN_END:
        *index = *length;
        break;
    case CON_SCAN_DELETE:
        if (*index < *length) {
            removeAt(buffer, length, *index);
        }
        break;
    default:
        // Ins, the arrows up and down, the page keys and the function keys do nothing.
        break;
    }
}

}  // namespace

int editLine(int x, int y, char* buffer, int maxLen, const char* refused) {
    int length = (int)strlen(buffer);
    int index = length;
    for (;;) {
        drawField(x, y, buffer, length, maxLen);
        // A cursor position outside the window is ignored, leaving the cursor where drawing ended.
        conGoto(x + index, y);
        conSetCursor(CON_CURSOR_NORMAL);
        int key = conGetKey();
        conSetCursor(CON_CURSOR_HIDDEN);
        if (key == CON_KEY_ENTER || key == CON_KEY_ESC) {
            buffer[length] = 0;
            return key;
        }
        if (key == 0) {
            extendedKey(buffer, &length, &index, conGetKey());
        } else if (key == CON_KEY_BACKSPACE) {
            if (index > 0) {
                --index;
                removeAt(buffer, &length, index);
            }
        } else {
            typeCharacter(buffer, &length, &index, maxLen, refused, key);
        }
    }
}
