// The one test of whether a 13-byte name field from the archive holds a plain DOS file name, so
// that no archive can make the installer open or create anything but a file of the current
// directory. Used by file extraction and by the previous-version scan.
#pragma once

#include <stdint.h>

// True when field[0, fieldSize) holds a NUL, and the text before it is 1 to fieldSize - 1 bytes
// long, is neither "." nor "..", and holds none of the bytes DOS refuses in a file name: control
// bytes (below 0x20), the path and drive separators "\", "/" and ":", and
// " * + , ; < = > ? [ ] |. Code page bytes 0x80 to 0xFF and the blank are allowed, as on FAT.
[[nodiscard]] bool isPlainDosFileName(const char* field, uint16_t fieldSize);

// The one temporary file of the copying, in the target directory: each file's data goes there and
// takes the file's name only when it is complete. `dosinst-pack build` refuses the name for a
// package's file.
inline constexpr char TEMP_FILE_NAME[] = "DOSINST.$$$";

// True when DOS would make the name in field[0, fieldSize) the temporary file's (letters in
// either case, blanks dropped, the base cut to 8 characters and the extension to 3), so that no
// file of an archive can be written over it.
[[nodiscard]] bool namesTempFile(const char* field, uint16_t fieldSize);
