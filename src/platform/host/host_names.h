// DOS names at the host boundary: code page 437 bytes become UTF-8 host names and back, and an
// existing directory entry is found by a case-insensitive match of its DOS name.
#pragma once

#include <stddef.h>

#include <string>

// What DOS makes of a path component that is not all dots, as DOSBox does: blanks dropped,
// letters in upper case (dosFoldCase), the part before the dot cut to 8 characters and the part
// after it to 3, a dot at the end dropped. False when DOS refuses the component: empty or blank,
// more than one dot, or a byte DOS refuses in names (control bytes, 0x7F and
// " * + , / : ; < = > ? [ \ ] |).
[[nodiscard]] bool dosShortName(const std::string& component, std::string* name);

// The UTF-8 host name of a code page 437 name.
std::string dosNameToHost(const std::string& name);
// The code page 437 name of a host name; false when the host name is not UTF-8 or holds a
// character (or control character) that code page 437 cannot give a DOS name.
[[nodiscard]] bool hostNameToDos(const char* hostName, std::string* name);

// The byte DOS names are compared by: letters in upper case, the accented lower-case letters that
// have an upper-case form in code page 437 as that form.
unsigned char dosFoldCase(unsigned char byte);
bool dosNamesEqual(const std::string& a, const std::string& b);

// Finds the entry of directory dirFd that the DOS name (as dosShortName makes it) names: the entry
// whose host name is the name's UTF-8 form exactly, else among those whose DOS name matches
// case-insensitively the smallest host name by bytes (so the choice does not depend on directory
// order), else the one entry whose longer name DOS would cut to the name, when exactly one
// does. Symbolic links are found like any entry; the callers refuse to follow them.
[[nodiscard]] bool findDirEntry(int dirFd, const std::string& name, std::string* hostName);

// Names ending in .EXE, .COM or .BAT (any case) are programs and get execute permission.
bool hasProgramSuffix(const std::string& name);
