// Mapping of terminal input to the installer's key codes. Enter arrives as CR or LF depending on
// the terminal's settings and both become 13; Backspace arrives as BS or DEL and both become 8.
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "platform/console.h"
#include "platform/host/terminal_glyphs.h"
#include "platform/host/terminal_keys.h"

namespace {

KeyCodes none() {
    return KeyCodes{0, {0, 0}};
}

KeyCodes one(int code) {
    return KeyCodes{1, {code, 0}};
}

KeyCodes extended(int scan) {
    return KeyCodes{2, {CON_KEY_EXTENDED, scan}};
}

}  // namespace

KeyCodes keyCodesForCharacter(uint32_t codePoint) {
    switch (codePoint) {
    case CON_CHAR_CR:
    case CON_CHAR_LF:
        return one(CON_KEY_ENTER);
    case CON_CHAR_BS:
    case 127:   // DEL
        return one(CON_KEY_BACKSPACE);
    case 0:
        // Ctrl-Space: an extended key on the IBM keyboard that nothing here answers to.
        return none();
    default:
        break;
    }
    if (codePoint < 0x80) {
        return one((int)codePoint);
    }
    int code = cp437TypedByte(codePoint);
    return code < 0 ? none() : one(code);
}

KeyCodes keyCodesForFunctionKey(int key) {
    switch (key) {
    case KEY_ENTER:
        return one(CON_KEY_ENTER);
    case KEY_BACKSPACE:
        return one(8);
    case KEY_HOME:
    case KEY_A1:   // the keypad's corners, on terminals that tell them apart
        return extended(CON_SCAN_HOME);
    case KEY_UP:
        return extended(CON_SCAN_UP);
    case KEY_PPAGE:
    case KEY_A3:
        return extended(CON_SCAN_PAGE_UP);
    case KEY_LEFT:
        return extended(CON_SCAN_LEFT);
    case KEY_RIGHT:
        return extended(CON_SCAN_RIGHT);
    case KEY_END:
    case KEY_C1:
        return extended(CON_SCAN_END);
    case KEY_DOWN:
        return extended(CON_SCAN_DOWN);
    case KEY_NPAGE:
    case KEY_C3:
        return extended(CON_SCAN_PAGE_DOWN);
    case KEY_IC:
        return extended(CON_SCAN_INSERT);
    case KEY_DC:
        return extended(CON_SCAN_DELETE);
    default:
        break;
    }
    if (key >= KEY_F(1) && key <= KEY_F(10)) {
        return extended(CON_SCAN_F1 + (key - KEY_F(1)));
    }
    return none();
}
