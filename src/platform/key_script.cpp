// Parsing the key script of the test builds.
#include "platform/key_script.h"

#include <stdint.h>
#include <string.h>

#include "platform/console.h"

namespace {

struct KeyName {
    const char* name;
    uint8_t code;   // 0 for an extended key
    uint8_t scan;
};

// The names must be in lower case, because sameName folds only the script's token before
// comparing.
const KeyName KEY_NAMES[] = {
    {"enter", CON_KEY_ENTER, 0},
    {"esc", CON_KEY_ESC, 0},
    {"backspace", CON_KEY_BACKSPACE, 0},
    {"tab", 9, 0},
    {"space", ' ', 0},
    {"home", CON_KEY_EXTENDED, CON_SCAN_HOME},
    {"up", CON_KEY_EXTENDED, CON_SCAN_UP},
    {"pgup", CON_KEY_EXTENDED, CON_SCAN_PAGE_UP},
    {"left", CON_KEY_EXTENDED, CON_SCAN_LEFT},
    {"right", CON_KEY_EXTENDED, CON_SCAN_RIGHT},
    {"end", CON_KEY_EXTENDED, CON_SCAN_END},
    {"down", CON_KEY_EXTENDED, CON_SCAN_DOWN},
    {"pgdn", CON_KEY_EXTENDED, CON_SCAN_PAGE_DOWN},
    {"ins", CON_KEY_EXTENDED, CON_SCAN_INSERT},
    {"del", CON_KEY_EXTENDED, CON_SCAN_DELETE},
};

bool isBlank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}

char lower(char ch) {
    return ch >= 'A' && ch <= 'Z' ? (char)(ch - 'A' + 'a') : ch;
}

// The token is a slice of the script text with no terminating zero, so the lengths are compared
// before any character.
bool sameName(const char* token, uint16_t length, const char* name) {
    if (strlen(name) != length) {
        return false;
    }
    for (uint16_t i = 0; i < length; ++i) {
        if (lower(token[i]) != name[i]) {
            return false;
        }
    }
    return true;
}

// A full script is left unchanged and gives false.
bool append(KeyScript* script, uint8_t code, uint8_t ahead) {
    if (script->count >= script->capacity) {
        return false;
    }
    script->codes[script->count] = code;
    script->typedAhead[script->count] = ahead;
    ++script->count;
    return true;
}

// One token without its "+"; false with *error set when it is not a key.
bool appendToken(KeyScript* script, const char* token, uint16_t length, uint8_t ahead,
                 int16_t* error) {
    *error = KEY_SCRIPT_TOO_LONG;
    // Everything after the quote is taken byte by byte, a second quote included: 'ab gives the
    // keys a and b. A blank ends the token, so a space has to be written as its name or as 32.
    if (token[0] == '\'') {
        for (uint16_t i = 1; i < length; ++i) {
            if (!append(script, (uint8_t)token[i], ahead)) {
                return false;
            }
        }
        return true;
    }
    if (token[0] >= '0' && token[0] <= '9') {
        uint16_t value = 0;
        for (uint16_t i = 0; i < length; ++i) {
            // Stopping once value exceeds 25 keeps the next step at 259 or less, so a long run of
            // digits cannot wrap around. 1000 stops at its last digit with value 100; 256 passes
            // here and is refused below.
            if (token[i] < '0' || token[i] > '9' || value > 25) {
                *error = KEY_SCRIPT_BAD_TOKEN;
                return false;
            }
            value = (uint16_t)(value * 10 + (token[i] - '0'));
        }
        if (value > 255) {
            *error = KEY_SCRIPT_BAD_TOKEN;
            return false;
        }
        return append(script, (uint8_t)value, ahead);
    }
    for (const KeyName& key : KEY_NAMES) {
        if (sameName(token, length, key.name)) {
            if (key.code != 0) {
                return append(script, key.code, ahead);
            }
            // Both codes carry the same mark, so scriptKeyWaiting still answers 1 between the
            // extended code and its scan code.
            return append(script, 0, ahead) && append(script, key.scan, ahead);
        }
    }
    *error = KEY_SCRIPT_BAD_TOKEN;
    return false;
}

}  // namespace

// Keys are added behind those the script already holds; count and next are not reset here. On an
// error the keys of earlier tokens stay in the script.
int16_t parseKeyScript(const char* text, uint16_t length, KeyScript* script) {
    uint16_t i = 0;
    while (i < length) {
        if (isBlank(text[i])) {
            ++i;
            continue;
        }
        // Only a # at the start of a token opens a comment; inside a token it is an ordinary
        // character.
        if (text[i] == '#') {
            while (i < length && text[i] != '\n') {
                ++i;
            }
            continue;
        }
        uint16_t start = i;
        while (i < length && !isBlank(text[i])) {
            ++i;
        }
        uint8_t ahead = 0;
        if (text[start] == '+') {
            ahead = 1;
            ++start;
        }
        // A lone + is refused here, which also guarantees appendToken at least one character to
        // look at.
        if (start == i) {
            return KEY_SCRIPT_BAD_TOKEN;
        }
        int16_t error = KEY_SCRIPT_OK;
        if (!appendToken(script, text + start, (uint16_t)(i - start), ahead, &error)) {
            return error;
        }
    }
    return KEY_SCRIPT_OK;
}

int takeScriptKey(KeyScript* script) {
    // An exhausted script answers Esc on each call and next stays put.
    if (script->next >= script->count) {
        return CON_KEY_ESC;
    }
    return script->codes[script->next++];
}

// A key without the + mark is not reported here, though takeScriptKey would still hand it out.
int scriptKeyWaiting(const KeyScript& script) {
    return script.next < script.count && script.typedAhead[script.next] != 0 ? 1 : 0;
}
