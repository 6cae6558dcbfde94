// Process start and end on DOS: the start-up after crt0 (.bss, heap, arguments, the handlers of
// general-protection faults, Ctrl-Break and critical errors), standard output and error, the
// configuration launch and exit.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "platform/device.h"
#include "platform/dos_services.h"
#include "platform/dos/heap.h"
#include "platform/dos/real_mode.h"
#include "platform/entry.h"

extern "C" {
extern uint8_t __bss_start[];
extern uint8_t __bss_end[];
extern uint8_t __heap_start[];
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
void ignoreBreak();
void failCriticalError();
void generalProtection();
void stackFault();
extern uint32_t previousInterrupt0D;   // in the code segment
extern uint32_t previousInterrupt0C;   // in the code segment
[[noreturn]] void dosStart(uint32_t psp);
}

uint16_t dataSegment;
uint16_t codeSegment;
uint16_t pspSegment;

namespace {

enum : uint16_t {
    PSP_ENVIRONMENT = 0x2C,
    PSP_TAIL = 0x80,
    PATH_SIZE = 128,
    MAX_ARGUMENTS = 64,
    VECTOR_STACK = 0x0C,
    VECTOR_PROTECTION = 0x0D,
    VECTOR_BREAK = 0x23,
    VECTOR_CRITICAL = 0x24,
};

char selfPath[PATH_SIZE];
char tailCopy[PATH_SIZE];
const char* argumentList[MAX_ARGUMENTS + 1];
uint32_t savedStack;
uint32_t savedProtection;
uint32_t savedBreak;
uint32_t savedCritical;
uint16_t blockParagraphs;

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

// Stores a far pointer into a variable of the code segment.
void keepPrevious(uint32_t* variable, uint32_t farAddress) {
    uint16_t offset = (uint16_t)(uint32_t)variable;
    farPoke16(codeSegment, offset, (uint16_t)farAddress);
    farPoke16(codeSegment, (uint16_t)(offset + 2), (uint16_t)(farAddress >> 16));
}

void installHandlers() {
    // Code addresses are offsets in the code segment.
    setVector(VECTOR_STACK, ((uint32_t)codeSegment << 16) | (uint16_t)(uint32_t)&stackFault);
    setVector(VECTOR_PROTECTION,
              ((uint32_t)codeSegment << 16) | (uint16_t)(uint32_t)&generalProtection);
    setVector(VECTOR_BREAK, ((uint32_t)codeSegment << 16) | (uint16_t)(uint32_t)&ignoreBreak);
    setVector(VECTOR_CRITICAL,
              ((uint32_t)codeSegment << 16) | (uint16_t)(uint32_t)&failCriticalError);
}

void restoreHandlers() {
    setVector(VECTOR_STACK, savedStack);
    setVector(VECTOR_PROTECTION, savedProtection);
    setVector(VECTOR_BREAK, savedBreak);
    setVector(VECTOR_CRITICAL, savedCritical);
}

// Resizes the program's memory block, which starts with the PSP; false when DOS refuses.
bool resizeBlock(uint16_t paragraphs, uint16_t* largest) {
    RealRegs r{};
    r.eax = 0x4A00;
    r.ebx = paragraphs;
    r.es = pspSegment;
    bool failed = realInterrupt<0x21>(r);
    if (largest != nullptr) {
        *largest = (uint16_t)r.ebx;
    }
    return !failed;
}

// Takes all the memory that follows the program's block, whatever the MZ header asked for.
void takeMemory() {
    uint16_t largest = 0;
    if (!resizeBlock(0xFFFF, &largest)) {
        (void)resizeBlock(largest, nullptr);   // the largest size DOS offered; it then succeeds
    }
    // PSP word 2: the segment just past the block.
    blockParagraphs = (uint16_t)(farPeek16(pspSegment, 2) - pspSegment);
    heapInit((uint32_t)__heap_start,
             (uint32_t)(uint16_t)(pspSegment + blockParagraphs - dataSegment) << 4);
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
    takeMemory();
    for (void (**init)() = __init_array_start; init != __init_array_end; ++init) {
        (*init)();
    }
    // The fault handlers pass IRQ 4 and IRQ 5 on to the handlers found here.
    savedStack = getVector(VECTOR_STACK);
    keepPrevious(&previousInterrupt0C, savedStack);
    savedProtection = getVector(VECTOR_PROTECTION);
    keepPrevious(&previousInterrupt0D, savedProtection);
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
    // Give back the heap: the image, the stack and .bss stay, everything above goes to the
    // program that is started.
    (void)resizeBlock(
        (uint16_t)(dataSegment - pspSegment + (((uint32_t)__heap_start + 15) >> 4)), nullptr);

    RealRegs r{};
    r.eax = 0x4B00;
    r.ds = segmentOf(program);
    r.edx = offsetOf(program);
    r.es = segmentOf(block);
    r.ebx = offsetOf(block);
    bool failed = realInterrupt<0x21>(r);
    if (failed) {
        (void)resizeBlock(blockParagraphs, nullptr);   // the memory above was free again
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
    // DOS restores the break and critical-error vectors from the PSP, but not interrupts 0Ch
    // and 0Dh.
    if (savedProtection != 0) {
        setVector(VECTOR_STACK, savedStack);
        setVector(VECTOR_PROTECTION, savedProtection);
    }
    RealRegs r{};
    r.eax = 0x4C00 | (uint8_t)status;
    (void)realInterrupt<0x21>(r);
    for (;;) {
    }
}
