// What the console needs of a device: keys, tone, delay and the bell. The console of each
// platform (platform/host/console_model.cpp, platform/dos/console_video.cpp) keeps the cells; the
// device is a library of its own, and the program links one: the terminal or the test device on
// the host, the BIOS or the scripted device on DOS. platform/console_device.cpp forwards the con*
// operations to these.
#pragma once

// Makes the device ready; called by conInit after the screen is set up. The terminal device ends
// the process with status 2 and one line on standard error when there is no usable terminal.
void devInit();
// Waits for the next key code (see conGetKey). A device that shows a screen model brings what it
// shows up to date first.
int devGetKey();
int devKeyWaiting();
void devSound(unsigned hz);
void devNoSound();
// Waits ms milliseconds; a device that shows a screen model brings it up to date first.
void devDelay(unsigned ms);
void devBell();
// Gives up what the device holds (the terminal, a tone, open files) before the program ends or
// starts another. Safe to call more than once, and before devInit.
void devRestore();
