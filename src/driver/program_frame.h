// The installer's entry point: the parameter check, the screen frame, finding the archive, and
// the one shutdown path with the configuration launch.
#pragma once

#include <stdint.h>

#include "platform/entry.h"   // runInstaller

// The frame the dialog screens stand in: the backdrop wiped on, the title line, the key-help line.
void paintFrame();
// Opens the installer's own executable into installState.archiveHandle and reads the
// InstallHeader behind the MZ relocation table into installState.header (all zero when there is
// none); the handle then stands at the start of the message block.
void readInstallHeaderOf(const char* ownPath);
