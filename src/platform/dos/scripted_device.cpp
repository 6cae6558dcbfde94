// The device of the DOS test build: keys come from KEYS.TXT in the start directory, and at every
// key read the 80 x 25 screen (character and attribute per cell, row by row, 4000 bytes) is
// appended to SCREENS.BIN there. Delays and tones take no time. MEMORY.TXT receives the memory
// figures when the run ends. A script that runs dry answers Esc, as the host's test device does.
#include <stdint.h>
#include <string.h>

#include "platform/dos.h"
#include "platform/dos/device.h"
#include "platform/dos/heap.h"
#include "platform/dos/key_script.h"
#include "platform/dos/real_mode.h"

extern "C" {
extern uint8_t __code_end[];
extern uint8_t __data_end[];
extern uint8_t __stack_top[];
extern uint8_t __bss_start[];
extern uint8_t __heap_start[];
}

namespace {

enum : uint16_t {
    SCRIPT_TEXT_SIZE = 2048,
    SCRIPT_KEYS = 1024,
    SCREEN_BYTES = 4000,
    VIDEO_SEGMENT = 0xB800,
};

char scriptText[SCRIPT_TEXT_SIZE];
uint8_t codes[SCRIPT_KEYS];
uint8_t typedAhead[SCRIPT_KEYS];
KeyScript script = {codes, typedAhead, SCRIPT_KEYS, 0};
uint16_t nextKey;
int16_t screenFile = -1;
int16_t memoryFile = -1;

// Video memory holds the cells as the file wants them, so DOS writes it straight from there.
void writeScreen() {
    RealRegs r{};
    r.eax = 0x4000;
    r.ebx = (uint16_t)screenFile;
    r.ecx = SCREEN_BYTES;
    r.ds = VIDEO_SEGMENT;
    r.edx = 0;
    (void)realInterrupt<0x21>(r);   // a failed write shows in the comparison
}

void writeNumberLine(const char* label, uint32_t value) {
    char line[48];
    size_t length = strlen(label);
    memcpy(line, label, length);
    char digits[10];
    int count = 0;
    do {
        digits[count++] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) {
        line[length++] = digits[--count];
    }
    line[length++] = '\r';
    line[length++] = '\n';
    (void)dosWrite(memoryFile, line, (uint16_t)length);
}

}  // namespace

void devInit() {
    int16_t keys = dosOpenRead("KEYS.TXT");
    if (keys > 0) {
        int16_t length = dosRead(keys, scriptText, SCRIPT_TEXT_SIZE);
        (void)dosClose(keys);
        if (length > 0 && parseKeyScript(scriptText, (uint16_t)length, &script) != KEY_SCRIPT_OK) {
            script.count = 0;   // a broken script reads as none: every wait gets Esc
        }
    }
    screenFile = dosCreate("SCREENS.BIN", DOS_ATTR_ARCHIVE);
    memoryFile = dosCreate("MEMORY.TXT", DOS_ATTR_ARCHIVE);
}

int devGetKey() {
    writeScreen();
    if (nextKey >= script.count) {
        return 27;
    }
    return script.codes[nextKey++];
}

int devKeyWaiting() {
    return nextKey < script.count && script.typedAhead[nextKey] != 0 ? 1 : 0;
}

void devSound(unsigned) {}

void devNoSound() {}

void devDelay(unsigned) {}

void devBell() {}

void devRestore() {
    if (memoryFile > 0) {
        // Code offsets count from the PSP (the code starts at 0x100), data offsets from the
        // data segment, which follows the code.
        writeNumberLine("code end ", (uint32_t)__code_end);
        writeNumberLine("data end ", (uint32_t)__data_end);
        writeNumberLine("stack top ", (uint32_t)__stack_top);
        writeNumberLine("bss start ", (uint32_t)__bss_start);
        writeNumberLine("heap start ", (uint32_t)__heap_start);
        writeNumberLine("heap high water ", heapHighWater());
        (void)dosClose(memoryFile);
        memoryFile = -1;
    }
    if (screenFile > 0) {
        (void)dosClose(screenFile);
        screenFile = -1;
    }
}
