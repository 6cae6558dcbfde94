// Placeholder until extraction lands.
#include "driver/file_extraction.h"

bool extractFiles(int16_t) {
    return false;
}
