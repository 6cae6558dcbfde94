// Boot block of the unreal-mode test disk (a 1.44 MB floppy image), two sectors: the first, which
// the BIOS loads, reads the second behind it and the program that follows them on the disk to
// LOAD_SEGMENT:0; the second starts the program as DOS starts a load module, with CS:IP at its
// first byte and DS = ES = the segment of a PSP in front of it. It stands in for the few DOS
// calls of the start-up (int 21h: 09h print, 30h version, 4Ch exit), so that the start-up's
// refusals can be seen too. dosinst-boot-image writes the DOS version to report and the number
// of the program's sectors into the bytes before the signature.
//
// Assembled with V86_MONITOR defined, it runs the program in virtual 8086 mode instead, as a
// memory manager would, under a monitor of its own that provides the same DOS calls, so that
// the start-up's refusal of virtual 8086 mode can be seen.
//
// Messages go to port 0xE9, which the emulator copies to its standard output; the run ends
// through the emulator's shutdown port.
        .code16
        .section .text
        .globl  _start

        BOOT_SECTORS = 2
        LOAD_SEGMENT = 0x1010
        PSP_SEGMENT = LOAD_SEGMENT - 0x10
        SECTORS_PER_TRACK = 18
        HEADS = 2
        TRIES = 3

_start:
        ljmpw   $0, $1f                 // CS = 0, whatever the BIOS jumped with
1:      xorw    %ax, %ax
        movw    %ax, %ds
        cli
        movw    %ax, %ss
        movw    $0x7C00, %sp
        sti
        cld
        movb    %dl, drive
        movw    $0x7E00 / 16, %ax       // the second sector, right behind this one
        movw    %ax, %es
        movw    $1, %si
        movw    $BOOT_SECTORS - 1, %di
        callw   readSectors
        movw    $LOAD_SEGMENT, %ax
        movw    %ax, %es
        movw    $BOOT_SECTORS, %si
        movw    programSectors, %di
        testw   %di, %di
        jz      diskError
        callw   readSectors
        jmp     secondSector

// Reads DI sectors from block SI on to ES:0, one at a time.
readSectors:
        movw    $TRIES, %bp
1:      movw    %si, %ax                // cylinder, head and sector of block SI
        xorw    %dx, %dx
        movw    $SECTORS_PER_TRACK, %bx
        divw    %bx
        movb    %dl, %cl
        incb    %cl
        movb    %al, %dh
        andb    $HEADS - 1, %dh
        shrw    $1, %ax
        movb    %al, %ch
        movb    drive, %dl
        xorw    %bx, %bx
        movw    $0x0201, %ax            // read one sector to ES:BX
        int     $0x13
        jnc     2f
        decw    %bp
        jz      diskError
        xorb    %ah, %ah                // reset the drive and try again
        movb    drive, %dl
        int     $0x13
        jmp     1b
2:      movw    $TRIES, %bp
        movw    %es, %ax
        addw    $512 / 16, %ax
        movw    %ax, %es
        incw    %si
        decw    %di
        jnz     1b
        retw

diskError:
        movw    $diskMessage, %si
// Writes the message at CS:SI to port 0xE9 and ends the run.
sayAndShutDown:
        movb    %cs:(%si), %al
        incw    %si
        testb   %al, %al
        jz      1f
        outb    %al, $0xE9
        jmp     sayAndShutDown
1:      movw    $shutdown, %si
        movw    $0x8900, %dx
2:      movb    %cs:(%si), %al
        incw    %si
        testb   %al, %al
        jz      3f
        outb    %al, %dx
        jmp     2b
3:      cli
        hlt
        jmp     3b

diskMessage: .asciz "boot: disk read error\n"
shutdown:    .asciz "Shutdown"
drive:       .byte 0

        .org    507
dosVersion:
        .byte   0
programSectors:
        .word   0
        .byte   0x55, 0xAA

// --- the second sector -------------------------------------------------------------------------

secondSector:
#ifndef V86_MONITOR
        xorw    %ax, %ax
        movw    $dosCall, 0x21 * 4
        movw    %ax, 0x21 * 4 + 2
        movw    $PSP_SEGMENT, %ax
        movw    %ax, %ds
        movw    %ax, %es
        ljmpw   $LOAD_SEGMENT, $0

// Int 21h.
dosCall:
        cmpb    $0x30, %ah
        jne     1f
        movb    %cs:dosVersion, %al
        xorb    %ah, %ah
        movw    $0xFF00, %bx            // as DOS does: the OEM number in BH, no serial number
        xorw    %cx, %cx
        iret
1:      cmpb    $0x09, %ah
        jne     3f
        pushw   %ax
        pushw   %si
        movw    %dx, %si
2:      lodsb                           // the caller's DS:DX, up to "$"
        cmpb    $'$', %al
        je      2f
        outb    %al, $0xE9
        jmp     2b
2:      popw    %si
        popw    %ax
        iret
3:      movw    $unknownCall, %si
        cmpb    $0x4C, %ah
        jne     sayAndShutDown
        addb    $'0', %al               // the statuses of the start-up are single digits
        movb    %al, %cs:exitStatus
        movw    $exitMessage, %si
        jmp     sayAndShutDown

#else
        IDT = 0x1000                    // 256 gates
        TSS = IDT + 256 * 8
        MONITOR_STACK = 0x7000
        CODE32 = 0x08
        DATA32 = 0x10
        TSS_SELECTOR = 0x18

// Protected mode with an interrupt table whose every gate leads to the monitor (int 21h to its
// DOS calls, anything else ends the run), then the program in virtual 8086 mode with IOPL 3, so
// that it may use PUSHF, POPF, CLI and STI as under a memory manager. The interrupt controllers
// are masked: no device interrupt is expected.
        cli
        movb    $0xFF, %al
        outb    %al, $0x21
        outb    %al, $0xA1
        xorw    %ax, %ax
        movw    %ax, %es
        movw    $IDT, %di
        movw    $256, %cx
1:      movw    $otherInterrupt, %ax
        cmpw    $256 - 0x21, %cx
        jne     2f
        movw    $dosCallV86, %ax
2:      stosw
        movw    $CODE32, %ax
        stosw
        movw    $0xEE00, %ax            // present, DPL 3, 32-bit interrupt gate
        stosw
        xorw    %ax, %ax
        stosw
        loop    1b
        movw    $104 / 2, %cx           // the TSS follows the table
        rep stosw
        movw    $MONITOR_STACK, TSS + 4
        movw    $DATA32, TSS + 8
        movw    $104, TSS + 102         // no I/O permission map
        lgdtl   gdtr
        lidtl   idtr
        movl    %cr0, %eax
        orb     $1, %al
        movl    %eax, %cr0
        ljmpl   $CODE32, $1f
        .code32
1:      movw    $DATA32, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %ss
        movl    $MONITOR_STACK, %esp
        movw    $TSS_SELECTOR, %ax
        ltr     %ax
        pushl   $0                      // GS, FS, DS, ES, SS:ESP, EFLAGS, CS:EIP of the program
        pushl   $0
        pushl   $PSP_SEGMENT
        pushl   $PSP_SEGMENT
        pushl   $0
        pushl   $0x6000
        pushl   $0x23002                // VM, IOPL 3
        pushl   $LOAD_SEGMENT
        pushl   $0
        iretl

// Int 21h from virtual 8086 mode: 09h, 30h and 4Ch, on the program's saved registers.
dosCallV86:
        pushal
        movw    $DATA32, %ax
        movw    %ax, %ds
        movb    29(%esp), %ah           // the program's AH
        cmpb    $0x30, %ah
        jne     1f
        movzbw  dosVersion, %ax
        movw    %ax, 28(%esp)
        popal
        iretl
1:      cmpb    $0x09, %ah
        jne     3f
        movzwl  32 + 24(%esp), %esi     // its DS
        shll    $4, %esi
        movzwl  20(%esp), %eax          // its DX
        addl    %eax, %esi
2:      lodsb
        cmpb    $'$', %al
        je      2f
        outb    %al, $0xE9
        jmp     2b
2:      popal
        iretl
3:      movl    $unknownCall, %esi
        cmpb    $0x4C, %ah
        jne     sayAndShutDown32
        movb    28(%esp), %al
        addb    $'0', %al
        movb    %al, exitStatus
        movl    $exitMessage, %esi
        jmp     sayAndShutDown32

otherInterrupt:
        movw    $DATA32, %ax
        movw    %ax, %ds
        movl    $otherMessage, %esi
sayAndShutDown32:
        lodsb
        testb   %al, %al
        jz      1f
        outb    %al, $0xE9
        jmp     sayAndShutDown32
1:      movl    $shutdown, %esi
        movw    $0x8900, %dx
2:      lodsb
        testb   %al, %al
        jz      3f
        outb    %al, %dx
        jmp     2b
3:      hlt
        jmp     3b
        .code16

        .balign 8
gdt:    .quad   0
        .quad   0x00CF9A000000FFFF      // CODE32: base 0, 4 GB, 32-bit
        .quad   0x00CF92000000FFFF      // DATA32
        .word   103, TSS                // TSS_SELECTOR: base TSS, 104 bytes, available
        .byte   0, 0x89, 0, 0
gdtr:   .word   4 * 8 - 1
        .long   gdt
idtr:   .word   256 * 8 - 1
        .long   IDT
otherMessage: .asciz "boot: an interrupt or fault in virtual 8086 mode\n"
#endif

unknownCall: .asciz "boot: a DOS call that this disk does not provide\n"
exitMessage: .ascii "exit status "
exitStatus:  .asciz "?\n"

        .org    BOOT_SECTORS * 512
