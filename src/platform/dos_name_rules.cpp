// The bytes DOS refuses in a file name (dos_name_rules.h), defined once for every program: the
// core's DOS build, the host installer and the packing tool.
#include "platform/dos_name_rules.h"

const char DOS_NAME_REFUSED[] = "\"*+,/:;<=>?[\\]|";

bool dosNameRefuses(uint8_t byte) {
    for (const char* refused = DOS_NAME_REFUSED; *refused != 0; ++refused) {
        if ((uint8_t)*refused == byte) {
            return true;
        }
    }
    return false;
}
