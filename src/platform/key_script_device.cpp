// The dev* operations of the scripted device (platform/key_script_device.h).
#include "platform/key_script_device.h"

#include "platform/device.h"

void devInit() {
    scriptedOpen();
}

// Recording comes first, so the saved screen is the one this key answers.
int devGetKey() {
    scriptedRecordScreen();
    return takeScriptKey(&scriptedKeys);
}

// Polling consumes nothing: the answer stays the same until devGetKey takes the code.
int devKeyWaiting() {
    scriptedRecordScreen();
    return scriptKeyWaiting(scriptedKeys);
}

void devSound(unsigned) {}

void devNoSound() {}

void devDelay(unsigned) {}

void devBell() {
    scriptedRecordBell();
}

void devRestore() {
    scriptedClose();
}
