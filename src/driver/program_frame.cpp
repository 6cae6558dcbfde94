// Placeholder until the frame lands.
#include "driver/program_frame.h"

int runInstaller(int, const char* const*) {
    return 0;
}

void wipeScreen(uint8_t) {}
