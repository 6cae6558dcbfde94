// Placeholder until the renderer lands.
#include "dialogs/message_renderer.h"

int showSection(const char*) {
    return -1;
}
