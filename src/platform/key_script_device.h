// The scripted device of the test builds, written once for the DOS test build and the host's
// screen runner: keys come from a key script, the screen is recorded at every key read and key
// poll, and tones, delays and the bell take no time. Each build supplies the script, where its
// screens go, and what it opens and closes.
#pragma once

#include "platform/key_script.h"

// The script the device reads; scriptedOpen fills it.
extern KeyScript scriptedKeys;

// At devInit: read the key script into scriptedKeys (a missing or broken one reads as none:
// every wait gets Esc) and open what the run records.
void scriptedOpen();
// The 80 x 25 screen as it is now, recorded (character and attribute per cell, row by row).
void scriptedRecordScreen();
// The bell rang (a BEL written, as a failed file's line does): recorded with the run, since
// the test builds make no sound.
void scriptedRecordBell();
// At devRestore: close what scriptedOpen opened. Safe to call more than once.
void scriptedClose();
