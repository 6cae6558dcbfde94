// The program's device: keyboard through BIOS int 16h, the PC speaker through timer channel 2,
// delays through BIOS int 15h function 86h, timed by timer channel 0 where that is missing.
#include <stdint.h>

#include "platform/device.h"
#include "platform/dos/real_mode.h"
#include "platform/dos/trace.h"

namespace {

enum : uint16_t {
    PIT_CHANNEL0 = 0x40,
    PIT_CHANNEL2 = 0x42,
    PIT_COMMAND = 0x43,
    SPEAKER_PORT = 0x61,
    BIOS_DATA_SEGMENT = 0x0040,
    BIOS_TICKS = 0x006C,
};

enum : uint8_t {
    PIT_CHANNEL2_SQUARE_WAVE = 0xB6,   // channel 2, low then high byte, mode 3, binary
    PIT_LATCH_CHANNEL0 = 0x00,         // the count of channel 0, held for the next two reads
    PIT_STATUS_CHANNEL0 = 0xE2,        // read-back: the status byte of channel 0 alone
    PIT_STATUS_MODE = 0x0E,            // its bits 1-3, the counting mode
    PIT_SQUARE_WAVE_MODE = 0x06,       // mode 3 (or 7, the same), in those bits
    SPEAKER_GATE_AND_DATA = 0x03,
};

enum : uint32_t {
    PIT_HZ = 1193182,
    BIOS_TICK_MS = 55,
};

// The scan code of an extended key, handed out by the call after the one that returned 0.
int pendingScan = -1;

uint32_t biosTicks() {
    return farPeek16(BIOS_DATA_SEGMENT, BIOS_TICKS) |
           ((uint32_t)farPeek16(BIOS_DATA_SEGMENT, BIOS_TICKS + 2) << 16);
}

uint16_t channel0Count() {
    portOut8(PIT_COMMAND, PIT_LATCH_CHANNEL0);
    uint8_t low = portIn8(PIT_CHANNEL0);
    return (uint16_t)(low | (portIn8(PIT_CHANNEL0) << 8));
}

// Where a wait started: the BIOS tick count and the count of timer channel 0.
struct TimerMark {
    uint32_t ticks;
    uint16_t count;
};

TimerMark markTimer() {
    return TimerMark{biosTicks(), channel0Count()};
}

// Set once int 15h function 86h has answered with the carry flag: from then on every delay is
// timed by the timer alone.
bool biosWaitRefused;

// Waits until ms have passed since the mark, by timer channel 0, which counts the timer's clock
// down and starts again at 0: by ones in mode 2, by twos in mode 3 (the square wave most BIOSes
// set for the tick). It only reads the timer (a latch command and the count), which memory
// managers let through in virtual 8086 mode. The BIOS tick count bounds the wait, so a timer
// that cannot be read ends it after the ticks that cover ms.
void waitSince(const TimerMark* mark, unsigned ms) {
    portOut8(PIT_COMMAND, PIT_STATUS_CHANNEL0);
    uint8_t status = portIn8(PIT_CHANNEL0);
    uint16_t step = (status & PIT_STATUS_MODE) == PIT_SQUARE_WAVE_MODE ? 2 : 1;
    uint32_t wanted = (uint32_t)ms * (PIT_HZ / 1000) + (uint32_t)ms * (PIT_HZ % 1000) / 1000;
    uint32_t tickLimit = (ms + BIOS_TICK_MS - 1) / BIOS_TICK_MS + 1;
    uint32_t elapsed = 0;
    uint16_t last = mark->count;
    // A poll comes far more often than the count runs through (27 ms in mode 3).
    while (biosTicks() - mark->ticks < tickLimit) {
        uint16_t now = channel0Count();
        elapsed += (uint16_t)(last - now) / step;
        last = now;
        if (elapsed >= wanted) {
            break;
        }
    }
}

}  // namespace

void devInit() {}

int devGetKey() {
    if (pendingScan >= 0) {
        int scan = pendingScan;
        pendingScan = -1;
        return scan;
    }
    RealRegs r{};
    r.eax = 0x0000;
    (void)realInterrupt<0x16>(r);
    uint8_t ascii = (uint8_t)r.eax;
    uint8_t scan = (uint8_t)(r.eax >> 8);
    if (ascii == 0 || (ascii == 0xE0 && scan != 0)) {
        pendingScan = scan;
        return 0;
    }
    return ascii;
}

int devKeyWaiting() {
    if (pendingScan >= 0) {
        return 1;
    }
    RealRegs r{};
    r.eax = 0x0100;
    bool empty;
    // Function 01h reports an empty buffer in the zero flag, which realInterrupt does not return;
    // AX comes back 0 then on every BIOS we know, but test ZF to be exact.
    asm volatile("int $0x16" : "+a"(r.eax), "=@ccz"(empty) : : "memory");
    return empty ? 0 : 1;
}

void devSound(unsigned hz) {
    if (hz < 19) {
        hz = 19;   // the divisor must fit in 16 bits
    }
    uint16_t divisor = (uint16_t)(PIT_HZ / hz);
    portOut8(PIT_COMMAND, PIT_CHANNEL2_SQUARE_WAVE);
    portOut8(PIT_CHANNEL2, (uint8_t)divisor);
    portOut8(PIT_CHANNEL2, (uint8_t)(divisor >> 8));
    portOut8(SPEAKER_PORT, portIn8(SPEAKER_PORT) | SPEAKER_GATE_AND_DATA);
}

void devNoSound() {
    portOut8(SPEAKER_PORT, portIn8(SPEAKER_PORT) & (uint8_t)~SPEAKER_GATE_AND_DATA);
}

void devDelay(unsigned ms) {
    if (ms == 0) {
        return;
    }
    TimerMark mark = markTimer();
    if (!biosWaitRefused) {
        uint32_t microseconds = (uint32_t)ms * 1000;
        RealRegs r{};
        r.eax = 0x8600;
        r.ecx = microseconds >> 16;
        r.edx = microseconds & 0xFFFF;
        if (!realInterrupt<0x15>(r)) {
            return;
        }
        // No wait function (an old BIOS), or one that answers with the carry flag after it has
        // waited all the same (Bochs'): the timer waits what is left of ms since the call began.
        biosWaitRefused = true;
    }
    waitSince(&mark, ms);
}

void devBell() {
    // BIOS teletype output of BEL beeps without writing anything.
    RealRegs r{};
    r.eax = 0x0E07;
    (void)realInterrupt<0x10>(r);
}

void devRestore() {
    devNoSound();
}

void traceCreate(const char*) {}

void traceFileTime(uint16_t, uint16_t) {}

void traceReplace(const char*, const char*) {}

void traceDiskFree(uint16_t, uint16_t, uint16_t) {}
