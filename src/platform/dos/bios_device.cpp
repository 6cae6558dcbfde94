// The program's device: keyboard through BIOS int 16h, the PC speaker through timer channel 2,
// delays through BIOS int 15h function 86h, with the BIOS tick count where that is missing.
#include <stdint.h>

#include "platform/device.h"
#include "platform/dos/real_mode.h"
#include "platform/dos/trace.h"

namespace {

enum : uint16_t {
    PIT_CHANNEL2 = 0x42,
    PIT_COMMAND = 0x43,
    SPEAKER_PORT = 0x61,
    BIOS_DATA_SEGMENT = 0x0040,
    BIOS_TICKS = 0x006C,
};

enum : uint8_t {
    PIT_CHANNEL2_SQUARE_WAVE = 0xB6,   // channel 2, low then high byte, mode 3, binary
    SPEAKER_GATE_AND_DATA = 0x03,
};

enum : uint32_t {
    PIT_HZ = 1193182,
};

// The scan code of an extended key, handed out by the call after the one that returned 0.
int pendingScan = -1;

uint32_t biosTicks() {
    return farPeek16(BIOS_DATA_SEGMENT, BIOS_TICKS) |
           ((uint32_t)farPeek16(BIOS_DATA_SEGMENT, BIOS_TICKS + 2) << 16);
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
    uint32_t microseconds = (uint32_t)ms * 1000;
    RealRegs r{};
    r.eax = 0x8600;
    r.ecx = microseconds >> 16;
    r.edx = microseconds & 0xFFFF;
    if (!realInterrupt<0x15>(r)) {
        return;
    }
    // No wait function (an old BIOS): count timer ticks of about 55 ms, at least one.
    uint32_t ticks = (ms + 54) / 55;
    uint32_t start = biosTicks();
    while (biosTicks() - start < ticks) {
    }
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
