// Placeholder until target path preparation lands.
#include "target/target_path.h"

int16_t prepareTargetPath(const char*) {
    return PATH_NO_DIR;
}
