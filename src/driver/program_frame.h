// The installer's entry point: the parameter check, the screen frame, finding the archive, and
// the one shutdown path with the configuration launch.
#pragma once

#include <stdint.h>

#include "platform/entry.h"   // runInstaller

// Fills the whole screen with ch in the current attribute, diagonal by diagonal, 10 ms a step.
void wipeScreen(uint8_t ch);
