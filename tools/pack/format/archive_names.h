// DOS file names on the packing side: the 8.3 names `build` accepts, and the names from an
// archive that `extract` may create on the host.
#pragma once

#include <string>

// The DOS name (code page 437, upper case) for a host file name given in UTF-8, or false with the
// reason: not an 8.3 name (1 to 8 characters, optionally a dot and 1 to 3 more), a character DOS
// does not allow in names, or a DOS device name such as CON or NUL.
bool dosNameFromHost(const std::string& hostName, std::string* dosName, std::string* why);

// An 8.3 name for a host file name that is not one, as a suggestion to the author: what DOS
// would make of it (letters in upper case, blanks, further dots and characters DOS refuses
// dropped, the part before the last dot cut to 8 characters and the part after it to 3), in
// UTF-8 as the author writes it. Empty when nothing usable is left.
std::string suggestedDosName(const std::string& hostName);

// Whether a name field from an archive (13 bytes) is a plain file name that can be created in a
// directory without reaching outside it: one the installer takes (isPlainDosFileName) that holds
// no DEL byte either. Returns the reason it is not, or null.
const char* archiveNameFault(const char* field13);

// The name from the archive as a host name: code page 437 to UTF-8.
std::string hostNameOf(const std::string& dosName);
