// The installer's entry point: the parameter check, the screen frame, finding the archive, and
// the one shutdown path with the configuration launch.
#pragma once

#include <stdint.h>

#include "driver/run_state.h"
#include "platform/entry.h"   // runInstaller

// The package's configuration program, which the last screen offers to start and the shutdown
// starts when the user took the offer.
extern const char CONFIG_PROGRAM[];

// The frame the dialog screens stand in: the backdrop wiped on, the title line, the key-help line.
void paintFrame();
// Opens the installer's own executable into state->archiveFile and reads the InstallHeader behind
// the MZ relocation table into state->header (all zero when there is none); the handle then
// stands at the start of the message block.
void readInstallHeaderOf(InstallState* state, const char* ownPath);

// runInstaller over a state the caller holds, begun by startInstallState (a failure noted in it
// before is reported as one noted during the run); afterwards it holds what the run left.
int runInstallerWith(InstallState* state, int argc, const char* const* argv);
