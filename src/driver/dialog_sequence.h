// The installation itself: the dialog screens from "welcome" to the configuration prompt.
#pragma once

#include "driver/run_state.h"

void runDialogSequence(InstallState* state);
