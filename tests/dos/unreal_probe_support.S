// The machine-level pieces of the unreal-mode test program (unreal_probe.cpp): memory accesses
// through DS, ES and SS with 32-bit offsets, a protected-mode round trip that leaves 64 KB limits
// behind, a fault recorder that stands in for a missing handler, the handlers that IRQ 5 and
// IRQ 4 are passed on to, and the interrupt vector table. Called from -m16 code: 32-bit return addresses (retl)
// and arguments on the stack, EAX for the result; EBX, ESI, EDI and EBP are kept.
        .code16
        .section .text

        // What a read returns when the fault recorder skipped it.
        FAULT_MARK = 0xFA17FA17

// A read or write of one dword through a segment register, with the fault recorder's resume
// point set around the one instruction that may fault.
        .macro  readThrough name, segment
        .globl  \name
\name:
        pushl   %esi
        movl    8(%esp), %esi
        movl    $FAULT_MARK, %eax
        movw    $1f, %cs:resumeIp
        movl    \segment(%esi), %eax
1:      movw    $0, %cs:resumeIp
        popl    %esi
        retl
        .endm

        .macro  writeThrough name, segment
        .globl  \name
\name:
        pushl   %esi
        movl    8(%esp), %esi
        movl    12(%esp), %eax
        movw    $1f, %cs:resumeIp
        movl    %eax, \segment(%esi)
1:      movw    $0, %cs:resumeIp
        popl    %esi
        retl
        .endm

// uint32_t readDs(uint32_t offset), readEs(offset), readSs(offset): the dword at DS:offset,
// ES:offset or SS:offset.
        readThrough readDs, %ds:
        readThrough readEs, %es:
        readThrough readSs, %ss:

// void writeDs(uint32_t offset, uint32_t value), writeEs(offset, value), writeSs(...).
        writeThrough writeDs, %ds:
        writeThrough writeEs, %es:
        writeThrough writeSs, %ss:

// void copyDsToEs(uint32_t source, uint32_t destination, uint32_t count): REP MOVSB, which a
// fault interrupts in the middle and the retry finishes.
        .globl  copyDsToEs
copyDsToEs:
        pushl   %esi
        pushl   %edi
        movl    12(%esp), %esi
        movl    16(%esp), %edi
        movl    20(%esp), %ecx
        cld
        movw    $1f, %cs:resumeIp
        addr32 rep movsb
1:      movw    $0, %cs:resumeIp
        popl    %edi
        popl    %esi
        retl

// uint32_t readLinear(uint32_t address): the dword at a linear address below 1 MB, through a
// segment whose offset stays below 16, so that no limit is involved.
        .globl  readLinear
readLinear:
        pushw   %fs
        movl    6(%esp), %eax
        movl    %eax, %ecx
        shrl    $4, %eax
        andl    $15, %ecx
        movw    %ax, %fs
        movl    %fs:(%ecx), %eax
        popw    %fs
        retl

// void resetLimits(): what a disk cache's protected-mode block move leaves behind: DS, ES, FS,
// GS and SS loaded once with 64 KB descriptors, then their real-mode values again (no stack is
// used while SS holds the selector).
        .globl  resetLimits
resetLimits:
        pushfw
        cli
        pushl   %ebx
        pushw   %ds
        pushw   %es
        pushw   %fs
        pushw   %gs
        movw    %ss, %bx
        xorl    %eax, %eax
        movw    %cs, %ax
        shll    $4, %eax
        addl    $smallGdt, %eax
        movl    %eax, %cs:smallGdtr + 2
        lgdtl   %cs:smallGdtr
        movl    %cr0, %eax
        orb     $1, %al
        movl    %eax, %cr0
        jmp     1f
1:      movw    $8, %dx
        movw    %dx, %ds
        movw    %dx, %es
        movw    %dx, %fs
        movw    %dx, %gs
        movw    %dx, %ss
        andb    $0xFE, %al
        movl    %eax, %cr0
        jmp     2f
2:      movw    %bx, %ss
        popw    %gs
        popw    %fs
        popw    %es
        popw    %ds
        popl    %ebx
        popfw
        retl

// uint32_t biosBlockMove(uint32_t table, uint32_t words): the BIOS's extended-memory block move
// (int 15h AH=87h), which a disk cache uses, with ES:SI = the descriptor table at that offset of
// the data segment; the result is the BIOS's AH (0 when the move succeeded).
        .globl  biosBlockMove
biosBlockMove:
        pushl   %esi
        movl    8(%esp), %esi
        movl    12(%esp), %ecx
        movb    $0x87, %ah
        int     $0x15
        movzbl  %ah, %eax
        popl    %esi
        retl

// void softwareInterrupt0D(), softwareInterrupt0C(): INT 0Dh or 0Ch from a program, as no
// device and no fault raises it.
        .globl  softwareInterrupt0D
softwareInterrupt0D:
        int     $0x0D
        retl

        .globl  softwareInterrupt0C
softwareInterrupt0C:
        int     $0x0C
        retl

// void setVector(uint32_t vector, uint32_t farAddress): an entry of the interrupt vector table.
        .globl  setVector
setVector:
        movl    4(%esp), %ecx
        movl    8(%esp), %edx
        pushw   %ds
        xorw    %ax, %ax
        movw    %ax, %ds
        movl    %edx, (,%ecx,4)
        popw    %ds
        retl

// uint32_t getVector(uint32_t vector).
        .globl  getVector
getVector:
        movl    4(%esp), %ecx
        pushw   %ds
        xorw    %ax, %ax
        movw    %ax, %ds
        movl    (,%ecx,4), %eax
        popw    %ds
        retl

// void setPreviousInterrupt0D(uint32_t farAddress), setPreviousInterrupt0C(...): where crt0's
// handlers pass IRQ 5 and IRQ 4 on.
        .globl  setPreviousInterrupt0D
setPreviousInterrupt0D:
        movl    4(%esp), %eax
        movl    %eax, %cs:previousInterrupt0D
        retl

        .globl  setPreviousInterrupt0C
setPreviousInterrupt0C:
        movl    4(%esp), %eax
        movl    %eax, %cs:previousInterrupt0C
        retl

// uint32_t takeFaults(), takeInterrupts5(): the counts of the recorder and of the IRQ 5
// handler since the last call.
        .globl  takeFaults
takeFaults:
        xorl    %eax, %eax
        xchgw   %ax, %cs:faultCount
        retl

        .globl  takeInterrupts5
takeInterrupts5:
        xorl    %eax, %eax
        xchgw   %ax, %cs:interrupt5Count
        retl

        .globl  takeInterrupts4
takeInterrupts4:
        xorl    %eax, %eax
        xchgw   %ax, %cs:interrupt4Count
        retl

// Interrupt 0Dh while the program's handler is not installed: counts the fault and resumes
// behind the access that faulted (each access routine above says where); a fault anywhere else
// ends the run.
        .globl  faultRecorder
faultRecorder:
        incw    %cs:faultCount
        cmpw    $0, %cs:resumeIp
        je      unexpectedFault
        pushw   %bp
        movw    %sp, %bp
        pushw   %ax
        movw    %cs:resumeIp, %ax
        movw    %ax, 2(%bp)             // the saved IP
        popw    %ax
        popw    %bp
        iret

unexpectedFault:
        movw    $unexpectedMessage, %si
        jmp     sayAndShutDown

// The timer's IRQ 0 (int 08h): a watchdog, so that a handler that cannot end a fault (the same
// access faulting again and again) fails the run instead of hanging it. The emulated clock runs
// at the speed of the emulation, so the limit does not depend on the machine's load.
        WATCHDOG_TICKS = 182            // ten seconds of the emulated timer
        .globl  timerHandler
timerHandler:
        pushw   %ax
        incw    %cs:ticks
        cmpw    $WATCHDOG_TICKS, %cs:ticks
        jae     1f
        movb    $0x20, %al
        outb    %al, $0x20
        popw    %ax
        iret
1:      movw    $hangMessage, %si
        jmp     sayAndShutDown

// Writes the message at CS:SI to port 0xE9 and ends the run.
sayAndShutDown:
        movb    %cs:(%si), %al
        testb   %al, %al
        jz      shutDown
        outb    %al, $0xE9
        incw    %si
        jmp     sayAndShutDown

// The handler that crt0's handler passes IRQ 5 on to: counts it and acknowledges it at the
// sound card (reading its status port) and at the interrupt controller.
        .globl  interrupt5Handler
interrupt5Handler:
        pushw   %ax
        pushw   %dx
        incw    %cs:interrupt5Count
        movw    $0x22E, %dx
        inb     %dx, %al
        movb    $0x20, %al
        outb    %al, $0x20
        popw    %dx
        popw    %ax
        iret

// The handler that crt0's handler passes IRQ 4 on to: counts it, silences the serial port's
// interrupt (its interrupt enable register) and acknowledges it at the interrupt controller.
        .globl  interrupt4Handler
interrupt4Handler:
        pushw   %ax
        pushw   %dx
        incw    %cs:interrupt4Count
        movw    $0x3FA, %dx             // interrupt identification: clears the transmitter's
        inb     %dx, %al
        movw    $0x3F9, %dx
        xorb    %al, %al
        outb    %al, %dx
        movb    $0x20, %al
        outb    %al, $0x20
        popw    %dx
        popw    %ax
        iret

// [[noreturn]] void shutDown(): ends the emulator through its shutdown port.
        .globl  shutDown
shutDown:
        cli
        movw    $shutdownWord, %si
        movw    $0x8900, %dx
1:      movb    %cs:(%si), %al
        testb   %al, %al
        jz      2f
        outb    %al, %dx
        incw    %si
        jmp     1b
2:      hlt
        jmp     2b

unexpectedMessage:
        .asciz  "FAIL a fault outside the accesses under test\n"
hangMessage:
        .asciz  "FAIL the run did not end within ten emulated seconds (a fault repeating?)\n"
shutdownWord:
        .asciz  "Shutdown"

        .balign 2
resumeIp:
        .word   0
faultCount:
        .word   0
interrupt5Count:
        .word   0
interrupt4Count:
        .word   0
ticks:
        .word   0
        .balign 8
smallGdt:
        .quad   0
        // Data segment: base 0, limit 0xFFFF bytes, present, writable, byte granularity.
        .word   0xFFFF, 0x0000
        .byte   0x00, 0x92, 0x00, 0x00
smallGdtr:
        .word   15
        .long   0
