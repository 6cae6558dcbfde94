// The scripted test device.
#include "platform/host/test_device.h"

#include <vector>

#include "platform/console.h"
#include "platform/device.h"

namespace {

std::vector<int> keyQueue;
size_t keyNext = 0;
std::vector<TestEvent> eventLog;
size_t showCount = 0;
TestShowHook showHook = nullptr;

void logEvent(int kind, int value) {
    eventLog.push_back(TestEvent{kind, value});
}

// Where the terminal device would draw the screen model.
void show() {
    ++showCount;
    if (showHook != nullptr) {
        showHook();
    }
}

}  // namespace

void resetTestDevice() {
    keyQueue.clear();
    keyNext = 0;
    eventLog.clear();
    showCount = 0;
    showHook = nullptr;
}

void pushTestKeys(const int* codes, size_t count) {
    keyQueue.insert(keyQueue.end(), codes, codes + count);
}

void pushTestKey(int code) {
    keyQueue.push_back(code);
}

size_t testKeysLeft() {
    return keyQueue.size() - keyNext;
}

size_t testEventCount() {
    return eventLog.size();
}

const TestEvent* testEvents() {
    return eventLog.data();
}

size_t testShowCount() {
    return showCount;
}

void setTestShowHook(TestShowHook hook) {
    showHook = hook;
}

void devInit() {}

int devGetKey() {
    show();
    if (keyNext >= keyQueue.size()) {
        // A script that runs dry answers Esc, which ends every waiting screen, so a test that
        // forgot a key fails on its assertions instead of hanging.
        logEvent(TEST_EVENT_NO_KEYS, CON_KEY_ESC);
        return CON_KEY_ESC;
    }
    int code = keyQueue[keyNext++];
    logEvent(TEST_EVENT_KEY, code);
    return code;
}

int devKeyWaiting() {
    return keyNext < keyQueue.size() ? 1 : 0;
}

void devSound(unsigned hz) {
    logEvent(TEST_EVENT_SOUND, (int)hz);
}

void devNoSound() {
    logEvent(TEST_EVENT_NOSOUND, 0);
}

void devDelay(unsigned ms) {
    show();
    logEvent(TEST_EVENT_DELAY, (int)ms);
}

void devBell() {
    logEvent(TEST_EVENT_BELL, 0);
}

void devRestore() {}
