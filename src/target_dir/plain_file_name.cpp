// The plain DOS file name test shared by extraction and the version scan.
#include "target_dir/plain_file_name.h"

#include <string.h>

// The bytes that FAT directory entries may not hold (besides the control bytes), less the dot,
// which a name uses to separate its extension.
static const char REFUSED_IN_NAME[] = "\\/:\"*+,;<=>?[]|";

bool namesTempFile(const char* field, uint16_t fieldSize) {
    char made[sizeof TEMP_FILE_NAME];
    uint16_t length = 0;
    uint16_t partLength = 0;   // characters of the base, then of the extension
    bool inExtension = false;
    for (uint16_t i = 0; i < fieldSize && field[i] != 0; ++i) {
        char ch = field[i];
        if (ch == ' ') {
            continue;
        }
        if (ch == '.') {
            if (inExtension) {
                return false;   // DOS refuses the name outright
            }
            inExtension = true;
            partLength = 0;
        } else if (partLength++ >= (inExtension ? 3 : 8)) {
            continue;   // cut off
        } else if (ch >= 'a' && ch <= 'z') {
            ch = (char)(ch - 'a' + 'A');
        }
        if (length + 1 >= (uint16_t)sizeof made) {
            return false;   // longer than the temporary name even when cut
        }
        made[length++] = ch;
    }
    made[length] = 0;
    return strcmp(made, TEMP_FILE_NAME) == 0;
}

bool isPlainDosFileName(const char* field, uint16_t fieldSize) {
    uint16_t length = 0;
    while (length < fieldSize && field[length] != 0) {
        ++length;
    }
    if (length == 0 || length == fieldSize) {
        return false;   // empty, or no terminator inside the field
    }
    if (strcmp(field, ".") == 0 || strcmp(field, "..") == 0) {
        return false;
    }
    for (uint16_t i = 0; i < length; ++i) {
        uint8_t byte = (uint8_t)field[i];
        if (byte < 0x20 || memchr(REFUSED_IN_NAME, byte, sizeof REFUSED_IN_NAME - 1) != nullptr) {
            return false;
        }
    }
    return true;
}
