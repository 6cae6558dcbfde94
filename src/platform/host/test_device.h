// The test device: keys come from a scripted queue, and delays, tones and key waits are logged
// instead of happening, so tests run without a terminal and without sleeping.
#pragma once

#include <stddef.h>

enum : int {
    TEST_EVENT_DELAY = 1,     // value: milliseconds
    TEST_EVENT_SOUND = 2,     // value: hertz
    TEST_EVENT_NOSOUND = 3,
    TEST_EVENT_BELL = 4,
    TEST_EVENT_KEY = 5,       // a key code handed out by devGetKey; value: the code
    TEST_EVENT_NO_KEYS = 6,   // devGetKey found the queue empty and answered Esc
};

struct TestEvent {
    int kind;
    int value;
};

// Empties the key queue and the log.
void resetTestDevice();
// Appends key codes to the queue (an extended key is two codes: 0, then the scan code).
void pushTestKeys(const int* codes, size_t count);
void pushTestKey(int code);
size_t testKeysLeft();

size_t testEventCount();
const TestEvent* testEvents();
// Number of times the device was asked to show the screen model.
size_t testShowCount();

// Called whenever the device would show the screen model (at every key wait and delay), when set
// (e.g. to keep a screen per key wait).
using TestShowHook = void (*)();
void setTestShowHook(TestShowHook hook);
