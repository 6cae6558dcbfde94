// The installation itself: the dialog screens from "welcome" to the configuration prompt.
#pragma once

#include "archive/run_state.h"

void runDialogSequence(InstallState* state);

// Reads key codes until Enter (13) or Esc (27) arrives, and returns it.
int waitEnterOrEsc();
