// The rules of a target path's text, the installer's and an author's, and target path
// preparation: the confirmed directory text becomes the current drive and directory, with
// missing levels created for a full installation. The whole text is checked before the drive or
// any directory changes.
#include "target_dir/target_path.h"

#include "platform/dos_name_rules.h"
#include "platform/dos_services.h"

const char TARGET_PATH_REFUSED[] = "*?;<>[]\"+=";

namespace {

enum : uint16_t {
    // One component and its terminator.
    COMPONENT_BUFFER_SIZE = TARGET_COMPONENT_MAX + 1,
};

bool isRefused(uint8_t ch, uint16_t rules) {
    for (const char* f = TARGET_PATH_REFUSED; *f != 0; ++f) {
        if ((uint8_t)*f == ch) {
            return true;
        }
    }
    // What the installer leaves to DOS: the separators are the only bytes a path holds that a
    // name may not.
    return rules == PATH_RULES_AUTHOR &&
           (ch < 0x20 || (ch != '\\' && ch != ':' && dosNameRefuses(ch)));
}

// The component's own rules: its length (what the component buffer holds), and for an author
// the dots, which DOS takes only once in a name ("." and ".." are directories, not names).
int16_t checkComponent(const uint8_t* path, uint16_t start, uint16_t end, uint16_t rules,
                       uint16_t* at) {
    uint16_t length = (uint16_t)(end - start);
    if (length > TARGET_COMPONENT_MAX) {
        *at = (uint16_t)(start + TARGET_COMPONENT_MAX);
        return PATH_RULE_LONG_COMPONENT;
    }
    bool directory = (length == 1 && path[start] == '.') ||
                     (length == 2 && path[start] == '.' && path[start + 1] == '.');
    if (rules != PATH_RULES_AUTHOR || directory) {
        return PATH_RULE_KEPT;
    }
    bool dotSeen = false;
    for (uint16_t i = start; i < end; ++i) {
        if (path[i] == '.') {
            if (dotSeen) {
                *at = i;
                return PATH_RULE_TWO_DOTS;
            }
            dotSeen = true;
        }
    }
    return PATH_RULE_KEPT;
}

}  // namespace

int16_t checkTargetPath(const char* text, uint16_t length, uint16_t rules, uint16_t* at) {
    const uint8_t* path = (const uint8_t*)text;
    *at = 0;
    if (length > TARGET_PATH_MAX) {
        *at = TARGET_PATH_MAX;
        return PATH_RULE_TOO_LONG;
    }
    for (uint16_t i = 0; i < length; ++i) {
        uint8_t ch = path[i];
        *at = i;
        if (isRefused(ch, rules)) {
            return PATH_RULE_REFUSED_CHARACTER;
        }
        if (ch == ':' && i != 1) {
            return PATH_RULE_STRAY_COLON;
        }
        if (ch == '\\' && i + 1 < length && path[i + 1] == '\\') {
            return PATH_RULE_DOUBLE_BACKSLASH;
        }
    }
    *at = 0;
    uint16_t start = 0;
    if (length >= 2 && path[1] == ':') {
        // The installer finds a drive that is no letter when DOS does not select it.
        uint8_t letter = path[0];
        bool isLetter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
        if (rules == PATH_RULES_AUTHOR && !isLetter) {
            return PATH_RULE_NO_DRIVE_LETTER;
        }
        start = 2;   // a drive prefix is no part of the first component
    }
    while (start <= length) {
        uint16_t end = start;
        while (end < length && path[end] != '\\') {
            ++end;
        }
        int16_t rule = checkComponent(path, start, end, rules, at);
        if (rule != PATH_RULE_KEPT) {
            return rule;
        }
        start = (uint16_t)(end + 1);
    }
    *at = 0;
    return PATH_RULE_KEPT;
}

int16_t prepareTargetPath(const char* text, bool mayCreate) {
    if (text == nullptr || text[0] == 0) {
        return PATH_OK;
    }
    const uint8_t* path = (const uint8_t*)text;
    // Counted only as far as the longest path, which the check then refuses.
    uint16_t textLength = 0;
    while (textLength <= TARGET_PATH_MAX && path[textLength] != 0) {
        ++textLength;
    }
    uint16_t brokenAt = 0;
    if (checkTargetPath(text, textLength, PATH_RULES_INSTALLER, &brokenAt) != PATH_RULE_KEPT) {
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
            component[length++] = (char)path[at++];   // fits: checked by checkTargetPath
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
