// The one test of whether a 13-byte name field from the archive holds a plain DOS file name, so
// that no archive can make the installer open or create anything but a file of the current
// directory. Used by file extraction and by the previous-version scan.
#pragma once

#include <stdint.h>

// True when field[0, fieldSize) holds a NUL, and the text before it is 1 to fieldSize - 1 bytes
// long, is neither "." nor "..", and holds none of the bytes DOS refuses in a file name: control
// bytes (below 0x20) and DOS_NAME_REFUSED (platform/dos_name_rules.h), the path and drive
// separators among them. Code page bytes 0x80 to 0xFF and the blank are allowed, as on FAT.
[[nodiscard]] bool isPlainDosFileName(const char* field, uint16_t fieldSize);

// The installer's own temporary files in the target directory: each file's data goes into one
// of them and takes the file's name only when it is complete. They are named DOSI0000.$$$ to
// DOSIFFFF.$$$, and the extension $$$ is kept for them: `dosinst-pack build` refuses it for a
// package's file.
enum : uint16_t {
    TEMP_NAME_SIZE = 13,   // "DOSI" + 4 hex digits + ".$$$" + NUL
};
void makeTempName(uint16_t number, char* name);

// True when DOS would give the name in field[0, fieldSize) the extension of the temporary files
// (blanks dropped, the extension cut to 3 characters), so that no file of an archive can be
// written over one of them.
[[nodiscard]] bool namesTempFile(const char* field, uint16_t fieldSize);
