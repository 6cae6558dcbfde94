// What the DOS console needs of a device: keys, tone, delay and the bell. The BIOS device is the
// program's; the scripted device of the test build reads its keys from a file and writes the
// screen to a file at every key read. The program links one of them.
#pragma once

// Makes the device ready; called by conInit after the screen is set up.
void devInit();
// Waits for the next key code (see conGetKey).
int devGetKey();
int devKeyWaiting();
void devSound(unsigned hz);
void devNoSound();
void devDelay(unsigned ms);
void devBell();
// Gives up what the device holds (tone, open files) before the program ends or starts another.
void devRestore();
