// Target path preparation: the confirmed directory text becomes the current drive and directory,
// with missing levels created for a full installation. The whole text is checked before the
// drive or any directory changes.
#include "target_dir/target_path.h"

#include "platform/dos_services.h"

const char TARGET_PATH_REFUSED[] = "*?;<>[]\"+=";

namespace {

enum : uint16_t {
    // One component and its terminator.
    COMPONENT_BUFFER_SIZE = 66,
};

bool isForbidden(uint8_t ch) {
    for (const char* f = TARGET_PATH_REFUSED; *f != 0; ++f) {
        if ((uint8_t)*f == ch) {
            return true;
        }
    }
    return false;
}

// True when the text may be walked: no forbidden character, no two backslashes in a row, a
// colon only at index 1, and no component longer than the component buffer holds.
bool pathTextValid(const uint8_t* path) {
    uint16_t componentLength = 0;
    for (uint16_t i = 0; path[i] != 0; ++i) {
        uint8_t ch = path[i];
        if (isForbidden(ch) || (ch == '\\' && path[i + 1] == '\\') || (ch == ':' && i != 1)) {
            return false;
        }
        if (ch == '\\' || (ch == ':' && i == 1)) {
            componentLength = 0;   // a drive prefix is no part of the first component
        } else if (++componentLength > COMPONENT_BUFFER_SIZE - 1) {
            return false;
        }
    }
    return true;
}

}  // namespace

int16_t prepareTargetPath(const char* text, bool mayCreate) {
    if (text == nullptr || text[0] == 0) {
        return PATH_OK;
    }
    const uint8_t* path = (const uint8_t*)text;
    if (!pathTextValid(path)) {
        return PATH_BAD_NAME;
    }
    uint16_t at = 0;
    if (path[1] == ':') {
        uint8_t letter = path[0];
        if (letter >= 'a' && letter <= 'z') {
            letter = (uint8_t)(letter - 'a' + 'A');
        }
        int16_t drive = (int16_t)(letter - 'A');
        dosSetDrive(drive);
        if (dosGetDrive() != drive) {
            return PATH_BAD_DRIVE;
        }
        at = 2;
    }
    if (path[at] == '\\') {
        if (dosChangeDir("\\") < 0) {
            return PATH_NO_ROOT;
        }
        ++at;
    }
    char component[COMPONENT_BUFFER_SIZE];
    while (path[at] != 0) {
        uint16_t length = 0;
        while (path[at] != 0 && path[at] != '\\') {
            component[length++] = (char)path[at++];   // fits: checked by pathTextValid
        }
        component[length] = 0;
        if (path[at] == '\\') {
            ++at;
        }
        if (dosChangeDir(component) >= 0) {
            continue;
        }
        if (!mayCreate) {
            return PATH_NO_DIR;
        }
        if (dosMakeDir(component) < 0) {
            return PATH_MKDIR_FAILED;
        }
        if (dosChangeDir(component) < 0) {
            return PATH_NO_DIR;
        }
    }
    return PATH_OK;
}
