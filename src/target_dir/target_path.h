// Turning the confirmed directory text into the current drive and directory.
#pragma once

#include <stdint.h>

// The characters a target path may not hold: the line editor refuses to insert them, and
// prepareTargetPath refuses a path that holds one.
extern const char TARGET_PATH_REFUSED[];

enum : int16_t {
    PATH_OK = 0,
    PATH_BAD_DRIVE = -1,
    PATH_NO_ROOT = -2,
    PATH_MKDIR_FAILED = -3,
    PATH_NO_DIR = -4,
    PATH_BAD_NAME = -5,
};

// Makes the path (null or NUL-terminated, at most 79 characters) the current drive and directory,
// creating missing levels when mayCreate (a new installation; an update's directory must exist).
// Returns a PATH_ code.
[[nodiscard]] int16_t prepareTargetPath(const char* path, bool mayCreate);
