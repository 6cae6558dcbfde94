// The plain DOS file name test shared by extraction and the version scan.
#include "target_dir/plain_file_name.h"

#include <string.h>

#include "platform/dos_name_rules.h"

void makeTempName(uint16_t number, char* name) {
    static const char HEX[] = "0123456789ABCDEF";
    memcpy(name, "DOSI0000.$$$", TEMP_NAME_SIZE);
    for (int i = 0; i < 4; ++i) {
        name[7 - i] = HEX[(number >> (4 * i)) & 0xF];
    }
}

bool namesTempFile(const char* field, uint16_t fieldSize) {
    uint16_t dots = 0;
    uint16_t extension = 0;   // characters of the extension as DOS keeps them
    bool dollars = true;
    for (uint16_t i = 0; i < fieldSize && field[i] != 0; ++i) {
        char ch = field[i];
        if (ch == ' ') {
            continue;
        }
        if (ch == '.') {
            ++dots;
        } else if (dots == 1 && extension < DOS_NAME_EXTENSION_MAX) {
            dollars = dollars && ch == '$';
            ++extension;
        }
    }
    // Two dots: DOS refuses the name outright, so it can be no temporary file's.
    return dots == 1 && extension == 3 && dollars;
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
        if (byte < 0x20 || dosNameRefuses(byte)) {
            return false;
        }
    }
    return true;
}
