// The con* operations that go straight to the device (platform/device.h), the same on both
// platforms.
#include "platform/console.h"
#include "platform/console_rules.h"
#include "platform/device.h"

void conBell() {
    devBell();
}

int conGetKey() {
    conShowCursor();
    return devGetKey();
}

int conKeyWaiting() {
    return devKeyWaiting();
}

void conSound(unsigned hz) {
    devSound(hz);
}

void conNoSound() {
    devNoSound();
}

void conDelay(unsigned ms) {
    devDelay(ms);
}
