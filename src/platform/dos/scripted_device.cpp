// The DOS test build's half of the scripted device (platform/key_script_device.h): keys come
// from KEYS.TXT in the start directory, and at every key read and key poll the 80 x 25 screen
// (4000 bytes) is appended to SCREENS.BIN there. TRACE.TXT receives a line for every file
// created, every date set and every bell, and the memory figures when the run ends. A script that runs dry
// answers Esc, as the host's test device does.
#include <stdint.h>
#include <string.h>

#include "platform/dos_services.h"
#include "platform/dos/memory.h"
#include "platform/dos/real_mode.h"
#include "platform/dos/trace.h"
#include "platform/key_script_device.h"

extern "C" {
extern uint8_t __code_end[];
extern uint8_t __data_end[];
extern uint8_t __stack_bottom[];
extern uint8_t __stack_top[];
extern uint8_t __bss_start[];
extern uint8_t __data_segment_end[];
}

namespace {

enum : uint16_t {
    SCRIPT_TEXT_SIZE = 2048,
    SCRIPT_KEYS = 1024,
    SCREEN_BYTES = 4000,
    VIDEO_SEGMENT = 0xB800,
    STACK_FILL = 0xA5,
    // What the filling call and the calls below it may still need of the stack.
    STACK_FILL_MARGIN = 256,
};

char scriptText[SCRIPT_TEXT_SIZE];
uint8_t codes[SCRIPT_KEYS];
uint8_t typedAhead[SCRIPT_KEYS];
int16_t screenFile = -1;
int16_t traceFile = -1;

}  // namespace

KeyScript scriptedKeys = {codes, typedAhead, SCRIPT_KEYS, 0, 0};

// Video memory holds the cells as the file wants them, so DOS writes it straight from there.
void scriptedRecordScreen() {
    RealRegs r{};
    r.eax = 0x4000;
    r.ebx = (uint16_t)screenFile;
    r.ecx = SCREEN_BYTES;
    r.ds = VIDEO_SEGMENT;
    r.edx = 0;
    (void)realInterrupt<0x21>(r);   // a failed write shows in the comparison
}

namespace {

size_t appendNumber(char* line, size_t length, uint32_t value) {
    char digits[10];
    int count = 0;
    do {
        digits[count++] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) {
        line[length++] = digits[--count];
    }
    return length;
}

void writeTraceLine(const char* label, const char* text, uint32_t value1, uint32_t value2,
                    int numbers, uint32_t value3 = 0) {
    if (traceFile <= 0) {
        return;
    }
    char line[80];
    size_t length = strlen(label);
    memcpy(line, label, length);
    for (size_t i = 0; text != nullptr && text[i] != 0 && length < 40; ++i) {
        line[length++] = text[i];
    }
    if (numbers >= 1) {
        length = appendNumber(line, length, value1);
    }
    if (numbers >= 2) {
        line[length++] = ' ';
        length = appendNumber(line, length, value2);
    }
    if (numbers >= 3) {
        line[length++] = ' ';
        length = appendNumber(line, length, value3);
    }
    line[length++] = '\r';
    line[length++] = '\n';
    (void)dosWrite(traceFile, line, (uint16_t)length);   // a lost line shows in the check
}

void writeNumberLine(const char* label, uint32_t value) {
    writeTraceLine(label, nullptr, value, 0, 1);
}

// The stack below the caller's frame gets a pattern, so that the end of the run can tell how deep
// the stack ever went (interrupt handlers that ran on it included). The stack lies in the data
// segment, so a local's address and the linker's symbols are offsets in one space.
void fillUnusedStack() {
    uint8_t here = 0;
    uint32_t limit = (uint32_t)&here - STACK_FILL_MARGIN;
    for (uint32_t at = (uint32_t)__stack_bottom; at < limit; ++at) {
        *(volatile uint8_t*)at = STACK_FILL;
    }
}

uint32_t stackHighWater() {
    const uint8_t* at = __stack_bottom;
    while (at < __stack_top && *at == STACK_FILL) {
        ++at;
    }
    return (uint32_t)(__stack_top - at);
}

}  // namespace

void scriptedOpen() {
    fillUnusedStack();
    int16_t keys = dosOpenRead("KEYS.TXT");
    if (keys > 0) {
        int16_t length = dosRead(keys, scriptText, SCRIPT_TEXT_SIZE);
        (void)dosClose(keys);
        if (length > 0 && parseKeyScript(scriptText, (uint16_t)length, &scriptedKeys) != KEY_SCRIPT_OK) {
            scriptedKeys.count = 0;   // a broken script reads as none: every wait gets Esc
        }
    }
    screenFile = dosCreate("SCREENS.BIN", DOS_ATTR_ARCHIVE);
    traceFile = dosCreate("TRACE.TXT", DOS_ATTR_ARCHIVE);
}

void scriptedRecordBell() {
    writeTraceLine("bell", nullptr, 0, 0, 0);
}

void traceCreate(const char* name) {
    writeTraceLine("create ", name, 0, 0, 0);
}

void traceFileTime(uint16_t time, uint16_t date) {
    writeTraceLine("time ", nullptr, time, date, 2);
}

void traceReplace(const char* from, const char* to) {
    writeTraceLine("from ", from, 0, 0, 0);
    writeTraceLine("replace ", to, 0, 0, 0);
}

void traceDiskFree(uint16_t availableClusters, uint16_t sectorsPerCluster,
                   uint16_t bytesPerSector) {
    writeTraceLine("free ", nullptr, availableClusters, sectorsPerCluster, 3, bytesPerSector);
}

void scriptedClose() {
    if (traceFile > 0) {
        // Code offsets count from the load segment, data offsets from the data segment, which
        // follows the code.
        writeNumberLine("code end ", (uint32_t)__code_end);
        writeNumberLine("data end ", (uint32_t)__data_end);
        writeNumberLine("stack top ", (uint32_t)__stack_top);
        writeNumberLine("bss start ", (uint32_t)__bss_start);
        writeNumberLine("data segment end ", (uint32_t)__data_segment_end);
        writeNumberLine("far memory high water ", farMemoryHighWater());
        writeNumberLine("stack high water ", stackHighWater());
        (void)dosClose(traceFile);
        traceFile = -1;
    }
    if (screenFile > 0) {
        (void)dosClose(screenFile);
        screenFile = -1;
    }
}
