// Terminal keys as the installer's key codes: what one character or function key read from the
// terminal turns into.
#pragma once

#include <stdint.h>

// Zero codes (the key is dropped), one code, or two (0, then the scan code of an extended key).
struct KeyCodes {
    int count;
    int codes[2];
};

// A typed character (a Unicode code point as the terminal library delivers it).
KeyCodes keyCodesForCharacter(uint32_t codePoint);

// A function key as the terminal library names it (its KEY_ value).
KeyCodes keyCodesForFunctionKey(int key);
