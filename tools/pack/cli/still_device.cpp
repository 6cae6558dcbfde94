// The console device of dosinst-pack: the screen model is only looked at, never shown. No key is
// ever waiting and every key wait is answered with Esc, so an installer procedure that would wait
// for the user returns at once, as after Esc; delays and tones take no time.
#include "platform/device.h"

void devInit() {}
int devGetKey() {
    return 27;
}
int devKeyWaiting() {
    return 0;
}
void devSound(unsigned) {}
void devNoSound() {}
void devDelay(unsigned) {}
void devBell() {}
void devRestore() {}
