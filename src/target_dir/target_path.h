// The rules of a target path, and turning the confirmed directory text into the current drive
// and directory.
#pragma once

#include <stdint.h>

#include "archive/install_header.h"

// The characters a target path may not hold: the line editor refuses to insert them, and
// prepareTargetPath refuses a path that holds one.
extern const char TARGET_PATH_REFUSED[];

enum : uint16_t {
    TARGET_PATH_MAX = INSTALL_DIR_SIZE - 1,   // what the header's directory field holds
    TARGET_COMPONENT_MAX = 65,                // what one level between backslashes may hold
};

// Which rule of a path its text breaks (checkTargetPath). The rules are checked in this order:
// the length, then each character from the start, then the drive letter, then each component
// from the first.
enum : int16_t {
    PATH_RULE_KEPT = 0,
    PATH_RULE_TOO_LONG,             // longer than TARGET_PATH_MAX; at is TARGET_PATH_MAX
    PATH_RULE_REFUSED_CHARACTER,    // at the character
    PATH_RULE_STRAY_COLON,          // a ':' that does not follow a drive letter; at the colon
    PATH_RULE_DOUBLE_BACKSLASH,     // at the first of the two
    PATH_RULE_NO_DRIVE_LETTER,      // a ':' after something that is no letter; at 0
    PATH_RULE_LONG_COMPONENT,       // longer than TARGET_COMPONENT_MAX; at its first byte past it
    PATH_RULE_TWO_DOTS,             // a component of more than one dot; at its second dot
};

// Whose rules a path is checked by. The installer's are what it must refuse before it walks a
// path. An author's default directory is held to the stricter rules of what DOS makes of it,
// which the installer leaves to DOS: DOS then fails to set the drive or make the directory,
// and the user sees "nodir" with no reason, so the package should never bring such a path.
enum : uint16_t {
    PATH_RULES_INSTALLER = 0,
    // Also refused: the control bytes and every byte DOS refuses in a name (platform/
    // dos_name_rules.h) but the separators, among them ',', '|' and '/' (no DOS separator), a
    // drive letter that is no letter and a component of more than one dot.
    PATH_RULES_AUTHOR = 1,
};

// The first rule the length bytes at path break, with the offset where it is broken in *at (0
// when none is); PATH_RULE_KEPT when the path keeps them all.
[[nodiscard]] int16_t checkTargetPath(const char* path, uint16_t length, uint16_t rules,
                                      uint16_t* at);

enum : int16_t {
    PATH_OK = 0,
    PATH_BAD_DRIVE = -1,
    PATH_NO_ROOT = -2,
    PATH_MKDIR_FAILED = -3,
    PATH_NO_DIR = -4,
    PATH_BAD_NAME = -5,
};

// Makes the path (null or NUL-terminated) the current drive and directory, creating missing
// levels when mayCreate (a new installation; an update's directory must exist). A path that
// breaks one of the installer's rules is PATH_BAD_NAME. Returns a PATH_ code.
[[nodiscard]] int16_t prepareTargetPath(const char* path, bool mayCreate);
