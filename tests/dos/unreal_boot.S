// Boot sector of the unreal-mode test disk (a 1.44 MB floppy image): loads the program that
// follows it on the disk to LOAD_SEGMENT:0 and starts it as DOS starts a load module, with CS:IP
// at its first byte and DS = ES = the segment of a PSP in front of it. It stands in for the few
// DOS calls of the start-up (int 21h: 09h print, 30h version, 4Ch exit), so that the start-up's
// refusals can be seen too. dosinst-boot-image writes the DOS version to report and the number
// of the program's sectors into the bytes before the signature.
//
// Messages go to port 0xE9, which the emulator copies to its standard output; the run ends
// through the emulator's shutdown port.
        .code16
        .section .text
        .globl  _start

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
        movw    $dosCall, 0x21 * 4
        movw    %ax, 0x21 * 4 + 2
        movw    $LOAD_SEGMENT, %ax
        movw    %ax, %es
        movw    $1, %si                 // the program starts at the second sector
        movw    programSectors, %di
        movw    $TRIES, %bp
        testw   %di, %di
        jz      diskError

next:
        // Cylinder, head and sector of block SI.
        movw    %si, %ax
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
        jnc     1f
        decw    %bp
        jz      diskError
        xorb    %ah, %ah                // reset the drive and try again
        movb    drive, %dl
        int     $0x13
        jmp     next
1:      movw    $TRIES, %bp
        movw    %es, %ax
        addw    $512 / 16, %ax
        movw    %ax, %es
        incw    %si
        decw    %di
        jnz     next

        movw    $PSP_SEGMENT, %ax
        movw    %ax, %ds
        movw    %ax, %es
        ljmpw   $LOAD_SEGMENT, $0

diskError:
        movw    $message, %si
        jmp     sayAndShutDown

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
        movw    $exitMessage, %si
        addb    $'0', %al               // the statuses of the start-up are single digits
        movb    %al, %cs:exitStatus
        // fall through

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

message:     .asciz "boot: the program cannot be read from the disk\n"
unknownCall: .asciz "boot: a DOS call that this disk does not provide\n"
exitMessage: .ascii "exit status "
exitStatus:  .asciz "?\n"
shutdown:    .asciz "Shutdown"
drive:       .byte 0

        .org    507
dosVersion:
        .byte   0
programSectors:
        .word   0
        .byte   0x55, 0xAA
