// Placeholder until the version scan lands.
#include "target/previous_version.h"

bool findPreviousVersion() {
    return false;
}
