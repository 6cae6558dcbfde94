// The unreal-mode test program: linked with the DOS build's start-up (crt0.S, which enters unreal
// mode and brings the int 0Dh handler) and compiled with the DOS build's flags, then booted on
// an emulator that enforces real-mode segment limits (scripts/bochs-unreal-test). It checks, in
// this order, that
//   - unreal mode reaches memory above 64 KB through DS, ES and SS, at the addresses meant;
//   - the emulator enforces the limits: after a protected-mode round trip with 64 KB
//     descriptors, an access above 64 KB faults when the program's handler is not installed
//     (without this the other checks would prove nothing);
//   - with the handler installed, the same accesses (and a REP MOVSB that the fault interrupts
//     half-way) complete with the right data, the handler having entered unreal mode again;
//   - the same holds for SS (a stack-segment fault, int 0Ch), which EBP-based addresses use;
//   - a BIOS block move leaves the program working;
//   - IRQ 5, raised by a sound card on that line, and IRQ 4, raised by the serial port, are
//     passed on to the previous handlers, and an INT 0Dh or 0Ch with no IRQ in service is taken
//     as a fault.
// Each check prints "ok   ..." or "FAIL ..." on port 0xE9; the last line says how many failed.
#include <stdint.h>

extern "C" {
extern uint8_t __bss_start[];
extern uint8_t __bss_end[];
[[noreturn]] void dosStart(uint32_t psp);

// crt0.S
void generalProtection();
void stackFault();

// unreal_probe_support.S
uint32_t readDs(uint32_t offset);
uint32_t readEs(uint32_t offset);
uint32_t readSs(uint32_t offset);
void writeDs(uint32_t offset, uint32_t value);
void writeEs(uint32_t offset, uint32_t value);
void writeSs(uint32_t offset, uint32_t value);
void copyDsToEs(uint32_t source, uint32_t destination, uint32_t count);
uint32_t readLinear(uint32_t address);
void resetLimits();
uint32_t biosBlockMove(uint32_t table, uint32_t words);
void softwareInterrupt0D();
void softwareInterrupt0C();
void setVector(uint32_t vector, uint32_t farAddress);
uint32_t getVector(uint32_t vector);
void setPreviousInterrupt0D(uint32_t farAddress);
void setPreviousInterrupt0C(uint32_t farAddress);
uint32_t takeFaults();
uint32_t takeInterrupts5();
uint32_t takeInterrupts4();
void faultRecorder();
void interrupt5Handler();
void interrupt4Handler();
void timerHandler();
[[noreturn]] void shutDown();
}

namespace {

enum : uint32_t {
    PROBE_FAULT_MARK = 0xFA17FA17,
    PROBE_VECTOR = 0x0D,
    PROBE_STACK_VECTOR = 0x0C,
    PROBE_TIMER_VECTOR = 0x08,
    PROBE_PSP_SEGMENT = 0x1000,   // where unreal_boot.S puts it
    // Offsets from the data segment: just past the limit, a dword across it (apart from the first),
    // below it, and far beyond.
    PROBE_PAST_LIMIT = 0x10004,
    PROBE_ACROSS_LIMIT = 0xFFFE,
    PROBE_INSIDE_LIMIT = 0xFFF0,
    PROBE_FAR = 0x40000,
    PROBE_COPY_SOURCE = 0xFFE0,   // a copy of 64 bytes that passes the limit half-way
    PROBE_COPY_TARGET = 0x30000,
    PROBE_COPY_SIZE = 64,
    PROBE_MOVE_TARGET = 0x20000,   // where the BIOS block move copies the dword at PAST_LIMIT
    // The sound card that raises IRQ 5 (base port 220h).
    PROBE_DSP_RESET = 0x226,
    PROBE_DSP_READ = 0x22A,
    PROBE_DSP_WRITE = 0x22C,
    PROBE_DSP_STATUS = 0x22E,
    PROBE_DSP_RAISE_IRQ = 0xF2,
    // The first serial port (IRQ 4): an empty transmitter raises it once enabled.
    PROBE_COM1_IER = 0x3F9,
    PROBE_COM1_MCR = 0x3FC,
    PROBE_POLLS = 100000,
};

uint16_t codeSegment;
uint16_t dataSegment;
int checks;
int failures;
uint8_t moveTable[48];   // the descriptor table of the BIOS block move

inline void outByte(uint16_t port, uint8_t value) {
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

inline uint8_t inByte(uint16_t port) {
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void say(const char* text) {
    for (; *text != 0; ++text) {
        outByte(0xE9, (uint8_t)*text);
    }
}

void sayHex(uint32_t value) {
    char digits[11];
    digits[0] = '0';
    digits[1] = 'x';
    for (int i = 0; i < 8; ++i) {
        digits[2 + i] = "0123456789ABCDEF"[(value >> (28 - 4 * i)) & 15];
    }
    digits[10] = 0;
    say(digits);
}

void sayDecimal(uint32_t value) {
    char digits[11];
    int n = 10;
    digits[n] = 0;
    do {
        digits[--n] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    say(digits + n);
}

void check(bool ok, const char* what) {
    ++checks;
    if (!ok) {
        ++failures;
    }
    say(ok ? "ok   " : "FAIL ");
    say(what);
    say("\n");
}

// The same, with the value seen and the one expected on failure.
void checkValue(uint32_t seen, uint32_t expected, const char* what) {
    check(seen == expected, what);
    if (seen != expected) {
        say("     read ");
        sayHex(seen);
        say(", expected ");
        sayHex(expected);
        say("\n");
    }
}

uint32_t linear(uint32_t offset) {
    return ((uint32_t)dataSegment << 4) + offset;
}

uint32_t farAddress(void (*handler)()) {
    return ((uint32_t)codeSegment << 16) | (uint16_t)(uint32_t)handler;
}

void installRecorder() {
    setVector(PROBE_VECTOR, farAddress(&faultRecorder));
    setVector(PROBE_STACK_VECTOR, farAddress(&faultRecorder));
}

void installHandler() {
    setVector(PROBE_VECTOR, farAddress(&generalProtection));
    setVector(PROBE_STACK_VECTOR, farAddress(&stackFault));
}

// True when reads above 64 KB through DS, ES and SS all fault with the recorder installed.
bool limitsAre64K() {
    installRecorder();
    (void)takeFaults();
    uint32_t ds = readDs(PROBE_PAST_LIMIT);
    uint32_t es = readEs(PROBE_FAR);
    uint32_t ss = readSs(PROBE_FAR);
    uint32_t faults = takeFaults();
    return faults == 3 && ds == PROBE_FAULT_MARK && es == PROBE_FAULT_MARK &&
           ss == PROBE_FAULT_MARK;
}

bool resetDsp() {
    outByte(PROBE_DSP_RESET, 1);
    for (int i = 0; i < 100; ++i) {
        (void)inByte(PROBE_DSP_STATUS);   // a few microseconds
    }
    outByte(PROBE_DSP_RESET, 0);
    for (uint32_t i = 0; i < PROBE_POLLS; ++i) {
        if ((inByte(PROBE_DSP_STATUS) & 0x80) != 0) {
            return inByte(PROBE_DSP_READ) == 0xAA;
        }
    }
    return false;
}

// Has the serial port raise IRQ 4 with the line unmasked; the number of times the previous
// handler saw it.
uint32_t raiseInterrupt4() {
    (void)takeInterrupts4();
    uint8_t mask = inByte(0x21);
    outByte(0x21, (uint8_t)(mask & ~0x10));
    outByte(PROBE_COM1_MCR, 0x08);   // OUT2 connects the port's interrupt to the line
    outByte(PROBE_COM1_IER, 0x02);   // transmitter empty
    uint32_t seen = 0;
    for (uint32_t i = 0; i < PROBE_POLLS && seen == 0; ++i) {
        seen = takeInterrupts4();
    }
    outByte(PROBE_COM1_IER, 0);
    outByte(PROBE_COM1_MCR, 0);
    outByte(0x21, mask);
    return seen + takeInterrupts4();
}

// Has the sound card raise IRQ 5 with the line unmasked; the number of times the previous
// handler saw it.
uint32_t raiseInterrupt5() {
    (void)takeInterrupts5();
    uint8_t mask = inByte(0x21);
    outByte(0x21, (uint8_t)(mask & ~0x20));
    for (uint32_t i = 0; i < PROBE_POLLS && (inByte(PROBE_DSP_WRITE) & 0x80) != 0; ++i) {
    }
    outByte(PROBE_DSP_WRITE, PROBE_DSP_RAISE_IRQ);
    uint32_t seen = 0;
    for (uint32_t i = 0; i < PROBE_POLLS && seen == 0; ++i) {
        seen = takeInterrupts5();
    }
    outByte(0x21, mask);
    // One more would have been counted by now.
    return seen + takeInterrupts5();
}

void unrealModeAtStart() {
    say("-- unreal mode from the start-up\n");
    installRecorder();
    (void)takeFaults();
    writeDs(PROBE_PAST_LIMIT, 0x11223344);
    checkValue(readDs(PROBE_PAST_LIMIT), 0x11223344, "DS: write and read 64 KB up");
    checkValue(readLinear(linear(PROBE_PAST_LIMIT)), 0x11223344,
               "DS: the write landed at the data segment's base plus 64 KB");
    writeEs(PROBE_FAR, 0x55667788);
    checkValue(readEs(PROBE_FAR), 0x55667788, "ES: write and read 256 KB up");
    checkValue(readDs(PROBE_FAR), 0x55667788, "ES: the write is seen through DS");
    checkValue(readLinear(linear(PROBE_FAR)), 0x55667788,
               "ES: the write landed at the data segment's base plus 256 KB");
    writeDs(PROBE_ACROSS_LIMIT, 0xA5A55A5A);
    checkValue(readEs(PROBE_ACROSS_LIMIT), 0xA5A55A5A, "a dword across the 64 KB line");
    writeSs(PROBE_FAR + 4, 0x0BADCAFE);
    checkValue(readLinear(linear(PROBE_FAR + 4)), 0x0BADCAFE,
               "SS (EBP-based addresses): a write 256 KB up lands");
    checkValue(readSs(PROBE_FAR), 0x55667788, "SS: a read 256 KB up");
    check(takeFaults() == 0, "no fault on the way");
}

bool limitsEnforced() {
    say("-- the emulator enforces the limits (the program's handler not installed)\n");
    installRecorder();
    resetLimits();
    (void)takeFaults();
    uint32_t inside = readDs(PROBE_INSIDE_LIMIT);
    check(takeFaults() == 0 && inside != PROBE_FAULT_MARK, "a read below 64 KB does not fault");
    uint32_t past = readDs(PROBE_PAST_LIMIT);
    bool faultedDs = takeFaults() == 1 && past == PROBE_FAULT_MARK;
    check(faultedDs, "DS: a read 64 KB up faults");
    writeEs(PROBE_FAR, 0xDEADBEEF);
    bool faultedEs = takeFaults() == 1;
    check(faultedEs, "ES: a write 256 KB up faults");
    checkValue(readLinear(linear(PROBE_FAR)), 0x55667788, "ES: the faulting write changed nothing");
    (void)readEs(PROBE_ACROSS_LIMIT);
    bool faultedAcross = takeFaults() == 1;
    check(faultedAcross, "a dword across the 64 KB line faults");
    uint32_t stack = readSs(PROBE_FAR);
    bool faultedSs = takeFaults() == 1 && stack == PROBE_FAULT_MARK;
    check(faultedSs, "SS: a read 256 KB up faults (a stack-segment fault)");
    return faultedDs && faultedEs && faultedAcross && faultedSs;
}

void handlerEntersUnrealMode() {
    say("-- the program's handler enters unreal mode again\n");
    installHandler();
    resetLimits();
    checkValue(readDs(PROBE_PAST_LIMIT), 0x11223344, "DS: a read 64 KB up gives the data");
    resetLimits();
    writeEs(PROBE_FAR, 0x99AABBCC);
    checkValue(readLinear(linear(PROBE_FAR)), 0x99AABBCC, "ES: a write 256 KB up lands");
    resetLimits();
    checkValue(readEs(PROBE_ACROSS_LIMIT), 0xA5A55A5A, "a dword across the 64 KB line");
    resetLimits();
    checkValue(readSs(PROBE_FAR + 4), 0x0BADCAFE, "SS: a read 256 KB up gives the data");
    resetLimits();
    writeSs(PROBE_FAR + 4, 0x600DF00D);
    checkValue(readLinear(linear(PROBE_FAR + 4)), 0x600DF00D, "SS: a write 256 KB up lands");

    // A copy whose source passes the limit after 32 bytes.
    for (uint32_t i = 0; i < PROBE_COPY_SIZE; i += 4) {
        writeDs(PROBE_COPY_SOURCE + i, 0x01010101 * (i + 1));
        writeDs(PROBE_COPY_TARGET + i, 0);
    }
    resetLimits();
    copyDsToEs(PROBE_COPY_SOURCE, PROBE_COPY_TARGET, PROBE_COPY_SIZE);
    bool same = true;
    for (uint32_t i = 0; i < PROBE_COPY_SIZE; i += 4) {
        same = same && readLinear(linear(PROBE_COPY_TARGET + i)) == 0x01010101 * (i + 1);
    }
    check(same, "REP MOVSB interrupted at the 64 KB line copies all 64 bytes");
    check(!limitsAre64K(), "unreal mode afterwards");
    check(takeFaults() == 0, "the recorder saw none of these faults");
}

// A data descriptor of the block move's table: 64 KB from a linear address.
void setMoveDescriptor(uint8_t* entry, uint32_t base) {
    for (int i = 0; i < 8; ++i) {
        entry[i] = 0;
    }
    entry[0] = 0xFF;
    entry[1] = 0xFF;
    entry[2] = (uint8_t)base;
    entry[3] = (uint8_t)(base >> 8);
    entry[4] = (uint8_t)(base >> 16);
    entry[5] = 0x93;   // present, writable data
}

void biosBlockMoveKeepsUnrealMode() {
    say("-- a BIOS block move (int 15h, AH=87h), as a disk cache makes one\n");
    installHandler();
    writeDs(PROBE_PAST_LIMIT, 0x13572468);
    writeDs(PROBE_MOVE_TARGET, 0);
    for (uint32_t i = 0; i < sizeof moveTable; ++i) {
        moveTable[i] = 0;
    }
    setMoveDescriptor(moveTable + 0x10, linear(PROBE_PAST_LIMIT));
    setMoveDescriptor(moveTable + 0x18, linear(PROBE_MOVE_TARGET));
    checkValue(biosBlockMove((uint32_t)moveTable, 2), 0, "the BIOS moves the dword");
    checkValue(readLinear(linear(PROBE_MOVE_TARGET)), 0x13572468, "the moved dword arrived");
    // Whether this BIOS leaves 64 KB limits behind is its own affair; the program must work
    // either way.
    checkValue(readDs(PROBE_MOVE_TARGET), 0x13572468, "DS: a read 128 KB up afterwards");
    installRecorder();
    say(limitsAre64K() ? "     (this BIOS left 64 KB limits behind)\n"
                       : "     (this BIOS left the limits as they were)\n");
}

void interrupt5PassedOn() {
    say("-- IRQ 5 is passed on, INT 0Dh without it is a fault\n");
    setPreviousInterrupt0D(farAddress(&interrupt5Handler));
    if (!resetDsp()) {
        check(false, "the sound card on IRQ 5 answers its reset");
        return;
    }
    installHandler();
    resetLimits();
    uint32_t seen = raiseInterrupt5();
    checkValue(seen, 1, "IRQ 5 reached the previous handler once");
    check(limitsAre64K(), "IRQ 5 was not taken for a fault (the limits stay 64 KB)");

    installHandler();
    resetLimits();
    softwareInterrupt0D();
    check(takeInterrupts5() == 0, "INT 0Dh with no IRQ in service is not passed on");
    check(!limitsAre64K(), "INT 0Dh with no IRQ in service enters unreal mode");
}

void interrupt4PassedOn() {
    say("-- IRQ 4 is passed on, INT 0Ch without it is a fault\n");
    setPreviousInterrupt0C(farAddress(&interrupt4Handler));
    installHandler();
    resetLimits();
    checkValue(raiseInterrupt4(), 1, "IRQ 4 reached the previous handler once");
    check(limitsAre64K(), "IRQ 4 was not taken for a fault (the limits stay 64 KB)");

    installHandler();
    resetLimits();
    softwareInterrupt0C();
    check(takeInterrupts4() == 0, "INT 0Ch with no IRQ in service is not passed on");
    check(!limitsAre64K(), "INT 0Ch with no IRQ in service enters unreal mode");
}

}  // namespace

void dosStart(uint32_t psp) {
    for (uint8_t* byte = __bss_start; byte != __bss_end; ++byte) {
        *byte = 0;
    }
    asm volatile("movw %%ds, %0" : "=r"(dataSegment));
    asm volatile("movw %%cs, %0" : "=r"(codeSegment));
    say("unreal-mode probe: data segment ");
    sayHex(dataSegment);
    say("\n");
    uint32_t original = getVector(PROBE_VECTOR);
    uint32_t originalStack = getVector(PROBE_STACK_VECTOR);
    setVector(PROBE_TIMER_VECTOR, farAddress(&timerHandler));
    say("-- the start-up\n");
    checkValue(psp, PROBE_PSP_SEGMENT, "the PSP segment reaches dosStart");
    unrealModeAtStart();
    if (limitsEnforced()) {
        handlerEntersUnrealMode();
        biosBlockMoveKeepsUnrealMode();
        interrupt5PassedOn();
        interrupt4PassedOn();
    } else {
        say("the emulator does not enforce real-mode segment limits: nothing more to check\n");
    }
    setVector(PROBE_VECTOR, original);
    setVector(PROBE_STACK_VECTOR, originalStack);
    say("unreal-mode probe: ");
    if (failures == 0) {
        say("all ");
        sayDecimal((uint32_t)checks);
        say(" checks passed\n");
    } else {
        sayDecimal((uint32_t)failures);
        say(" of ");
        sayDecimal((uint32_t)checks);
        say(" checks failed\n");
    }
    shutDown();
}
