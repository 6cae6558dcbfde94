// What the console needs of a device: showing the screen model, keys, tone and delay. The
// terminal device and the test device each implement these; the program links one of them.
#pragma once

// Makes the device ready. The terminal device ends the process with status 2 and one line on
// standard error when there is no usable terminal.
void devInit();
// Brings what the device shows up to date with screenModel.
void devShow();
// Waits for the next key code (see conGetKey); shows the model first.
int devGetKey();
int devKeyWaiting();
void devSound(unsigned hz);
void devNoSound();
// Waits ms milliseconds; shows the model first.
void devDelay(unsigned ms);
void devBell();
// Gives the terminal back to the system. Safe to call more than once, and before devInit.
void devRestore();
