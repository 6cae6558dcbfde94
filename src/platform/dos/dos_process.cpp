// Process start and end on DOS: the start-up after crt0 (.bss, the program's memory block,
// arguments, the handlers of Ctrl-Break and critical errors), standard output and error, the
// configuration launch and exit.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "platform/device.h"
#include "platform/dos_services.h"
#include "platform/dos/memory.h"
#include "platform/dos/real_mode.h"
#include "platform/entry.h"

extern "C" {
extern uint8_t __bss_start[];
extern uint8_t __bss_end[];
extern uint8_t __data_segment_end[];
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
void ignoreBreak();
void failCriticalError();
[[noreturn]] void dosStart(uint32_t psp);
}

uint16_t dataSegment;
uint16_t codeSegment;
uint16_t pspSegment;
uint16_t programParagraphs;

namespace {

enum : uint16_t {
    PSP_ENVIRONMENT = 0x2C,
    PSP_TAIL = 0x80,
    PATH_SIZE = 128,
    MAX_ARGUMENTS = 64,
    VECTOR_BREAK = 0x23,
    VECTOR_CRITICAL = 0x24,
};

char selfPath[PATH_SIZE];
char tailCopy[PATH_SIZE];
const char* argumentList[MAX_ARGUMENTS + 1];
uint32_t savedBreak;
uint32_t savedCritical;

uint32_t getVector(uint8_t vector) {
    RealRegs r{};
    r.eax = 0x3500 | vector;
    (void)realInterrupt<0x21>(r);
    return ((uint32_t)r.es << 16) | (uint16_t)r.ebx;
}

void setVector(uint8_t vector, uint32_t farAddress) {
    RealRegs r{};
    r.eax = 0x2500 | vector;
    r.ds = (uint16_t)(farAddress >> 16);
    r.edx = farAddress & 0xFFFF;
    (void)realInterrupt<0x21>(r);
}

void installHandlers() {
    // Code addresses are offsets in the code segment.
    setVector(VECTOR_BREAK, ((uint32_t)codeSegment << 16) | (uint16_t)(uint32_t)&ignoreBreak);
    setVector(VECTOR_CRITICAL,
              ((uint32_t)codeSegment << 16) | (uint16_t)(uint32_t)&failCriticalError);
}

void restoreHandlers() {
    setVector(VECTOR_BREAK, savedBreak);
    setVector(VECTOR_CRITICAL, savedCritical);
}

// Cuts the program's block, which starts with the PSP and which DOS made as large as it could
// (the MZ header asks for all there is), to the code and the data segment: the large buffers get
// blocks of their own from DOS, and whatever is left stays free for them. DOS loaded the program
// only with its stack and .bss in the block, so the smaller size is always granted.
void fitBlock() {
    programParagraphs =
        (uint16_t)(dataSegment - pspSegment + (((uint32_t)__data_segment_end + 15) >> 4));
    RealRegs r{};
    r.eax = 0x4A00;
    r.ebx = programParagraphs;
    r.es = pspSegment;
    (void)realInterrupt<0x21>(r);
}

// The program's own path follows the environment strings (DOS 3 and later): after the empty
// string that ends them comes a word, then the path.
void findOwnPath() {
    uint16_t environment = farPeek16(pspSegment, PSP_ENVIRONMENT);
    if (environment == 0) {
        return;
    }
    uint16_t offset = 0;
    while (offset < 0x7FFF && (farPeek8(environment, offset) != 0 ||
                               farPeek8(environment, (uint16_t)(offset + 1)) != 0)) {
        ++offset;
    }
    offset = (uint16_t)(offset + 4);   // the two NULs and the string count
    for (uint16_t i = 0; i + 1 < PATH_SIZE; ++i) {
        char ch = (char)farPeek8(environment, (uint16_t)(offset + i));
        if (ch == 0) {
            break;
        }
        selfPath[i] = ch;
    }
}

// Splits the command tail at blanks and tabs: argument 0 is the own path, the rest follow.
int buildArguments() {
    int count = 0;
    argumentList[count++] = selfPath;
    uint8_t length = farPeek8(pspSegment, PSP_TAIL);
    if (length > PATH_SIZE - 1) {
        length = PATH_SIZE - 1;
    }
    for (uint16_t i = 0; i < length; ++i) {
        tailCopy[i] = (char)farPeek8(pspSegment, (uint16_t)(PSP_TAIL + 1 + i));
    }
    tailCopy[length] = 0;
    char* p = tailCopy;
    while (*p != 0 && count < MAX_ARGUMENTS) {
        while (*p == ' ' || *p == '\t' || *p == '\r') {
            *p++ = 0;
        }
        if (*p == 0) {
            break;
        }
        argumentList[count++] = p;
        while (*p != 0 && *p != ' ' && *p != '\t' && *p != '\r') {
            ++p;
        }
    }
    argumentList[count] = nullptr;
    return count;
}

// Writes text to a handle with each LF as CR LF, the DOS line end.
void writeText(uint16_t handle, const char* text) {
    static const char lineEnd[2] = {'\r', '\n'};
    while (*text != 0) {
        size_t run = 0;
        while (text[run] != 0 && text[run] != '\n') {
            ++run;
        }
        if (run > 0) {
            (void)dosWrite((int16_t)handle, text, (uint16_t)run);   // nothing to do on failure
        }
        text += run;
        if (*text == '\n') {
            (void)dosWrite((int16_t)handle, lineEnd, 2);
            ++text;
        }
    }
}

}  // namespace

void dosStart(uint32_t psp) {
    memset(__bss_start, 0, (size_t)(__bss_end - __bss_start));
    pspSegment = (uint16_t)psp;
    asm volatile("movw %%ds, %0" : "=r"(dataSegment));
    asm volatile("movw %%cs, %0" : "=r"(codeSegment));
    fitBlock();
    for (void (**init)() = __init_array_start; init != __init_array_end; ++init) {
        (*init)();
    }
    savedBreak = getVector(VECTOR_BREAK);
    savedCritical = getVector(VECTOR_CRITICAL);
    installHandlers();
    findOwnPath();
    int count = buildArguments();
    dosExit(runInstaller(count, argumentList));
}

void dosWriteStdout(const char* text) {
    writeText(1, text);
}

void dosWriteStderr(const char* text) {
    writeText(2, text);
}

int16_t dosExecInPlace(const char* program, const char* const* arguments) {
    // Command tail: a length byte, the arguments each after a blank, then CR.
    uint8_t tail[PATH_SIZE];
    uint16_t length = 0;
    for (const char* const* argument = arguments + 1; *argument != nullptr; ++argument) {
        size_t size = strlen(*argument);
        if (length + 1 + size > PATH_SIZE - 2) {
            return -1;
        }
        tail[1 + length++] = ' ';
        memcpy(tail + 1 + length, *argument, size);
        length = (uint16_t)(length + size);
    }
    tail[0] = (uint8_t)length;
    tail[1 + length] = '\r';

    // Two empty FCBs (current drive, blank name) for the parameter block.
    uint8_t fcb[16];
    memset(fcb, 0, sizeof fcb);
    memset(fcb + 1, ' ', 11);

    // Parameter block: environment segment (0: a copy of ours), then far pointers to the tail
    // and the two FCBs.
    uint8_t block[14];
    memset(block, 0, sizeof block);
    uint32_t tailPointer = farPointerOf(tail);
    uint32_t fcbPointer = farPointerOf(fcb);
    memcpy(block + 2, &tailPointer, 4);
    memcpy(block + 6, &fcbPointer, 4);
    memcpy(block + 10, &fcbPointer, 4);

    devRestore();
    restoreHandlers();
    // The program's block holds only the code and the data segment; the large buffers' blocks
    // were given back before this call, so everything else is the started program's.

    RealRegs r{};
    r.eax = 0x4B00;
    r.ds = segmentOf(program);
    r.edx = offsetOf(program);
    r.es = segmentOf(block);
    r.ebx = offsetOf(block);
    bool failed = realInterrupt<0x21>(r);
    if (failed) {
        installHandlers();
        return -1;
    }
    RealRegs code{};
    code.eax = 0x4D00;
    (void)realInterrupt<0x21>(code);
    dosExit((uint8_t)code.eax);
}

void dosExit(int status) {
    devRestore();
    // DOS puts the break and critical-error vectors back from the PSP.
    RealRegs r{};
    r.eax = 0x4C00 | (uint8_t)status;
    (void)realInterrupt<0x21>(r);
    for (;;) {
    }
}
