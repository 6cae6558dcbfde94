// Placeholder until the terminal device lands.
#include "platform/host/device.h"

void devInit() {}
void devShow() {}
int devGetKey() { return 27; }
int devKeyWaiting() { return 0; }
void devSound(unsigned) {}
void devNoSound() {}
void devDelay(unsigned) {}
void devBell() {}
void devRestore() {}
