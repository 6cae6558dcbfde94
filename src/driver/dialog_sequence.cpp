// Placeholder until the dialog sequence lands.
#include "driver/dialog_sequence.h"

void runDialogSequence(InstallState*) {}
