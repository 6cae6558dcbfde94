// A program over the console and the terminal device alone, for end-to-end tests of the key
// mapping: row 1 says "keys:", row 2 lists every key code read, each followed by a space.
#include "platform/console.h"
#include "platform/dos_services.h"

int main() {
    conInit();
    conSetAttr(0x07);
    conClear();
    conPutString("keys:");
    conGoto(1, 2);
    for (;;) {
        conPrintf("%ld ", (long)conGetKey());
    }
}
