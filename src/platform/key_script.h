// The key script of the test builds: the keys a scripted run reads, shared by the DOS test
// build and the host's screen runner so that both read the same file the same way.
//
// Whitespace-separated tokens; "#" starts a comment to the end of the line:
//   a decimal number 0-255     that key code
//   enter esc backspace tab space
//                              13 27 8 9 32
//   home up pgup left right end down pgdn ins del
//                              extended keys: 0, then the scan code
//   'TEXT                      each character of TEXT as its code
// A token prefixed with "+" is typed ahead: its codes are already waiting when the program
// polls the keyboard (conKeyWaiting) before asking for them; other keys only answer a wait.
#pragma once

#include <stdint.h>

struct KeyScript {
    uint8_t* codes;      // the key codes in order
    uint8_t* typedAhead; // per code: 1 when it is already waiting before it is asked for
    uint16_t capacity;
    uint16_t count;
    uint16_t next;       // the code the next wait reads
};

enum : int16_t {
    KEY_SCRIPT_OK = 0,
    KEY_SCRIPT_BAD_TOKEN = -1,
    KEY_SCRIPT_TOO_LONG = -2,
};

// Parses length bytes of text into script (whose count and next start at 0).
[[nodiscard]] int16_t parseKeyScript(const char* text, uint16_t length, KeyScript* script);

// The key a wait reads: the script's next code, or Esc (27) once the script has run dry.
int takeScriptKey(KeyScript* script);

// 1 when the next code is typed ahead (already waiting when polled), else 0.
int scriptKeyWaiting(const KeyScript& script);
