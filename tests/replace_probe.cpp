// A program over the terminal device and the host's DOS services, for the end-to-end test of a
// signal that ends the process while a file is being replaced: it writes part of the temporary
// file in its start directory (drive C:), says "writing" on row 1 and waits for a key; a key
// gives the file its name, which row 1 then shows, and the next key ends the program.
#include "platform/console.h"
#include "platform/dos_services.h"

int main() {
    conInit();
    conSetAttr(0x07);
    conClear();
    int16_t temp = dosCreateTemp("DOSI0000.$$$");
    if (temp < 0 || dosWrite(temp, "partial", 7) != 7) {
        conPutString("no temporary file");
        (void)conGetKey();
        dosExit(1);
    }
    conPutString("writing");
    (void)conGetKey();
    (void)dosClose(temp);
    conPutString(dosReplace("DOSI0000.$$$", "FILE.DAT") == 0 ? " replaced" : " not replaced");
    (void)conGetKey();
    dosExit(0);
}
