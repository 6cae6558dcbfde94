// KEYSTUB.COM for bench/dos-install-speed: stays resident and answers int 16h for the installer:
// reading a key gives Enter, Enter, Enter, then Esc ever after (the welcome screen, the directory
// prompt, the last confirmation, the configuration prompt); asking whether a key waits always
// says no, so the copying is never stopped. Other functions go to the BIOS.
        .code16
        .section .text.entry, "ax"
        .globl  _start
_start:
        jmp     install

previous:
        .long   0
keys:   .word   0x1C0D, 0x1C0D, 0x1C0D, 0x011B
next:   .word   0

handler:
        cmpb    $0x00, %ah
        je      readKey
        cmpb    $0x10, %ah
        je      readKey
        cmpb    $0x01, %ah
        je      noKey
        cmpb    $0x11, %ah
        je      noKey
        ljmp    *%cs:previous
readKey:
        pushw   %bx
        movw    %cs:next, %bx
        movw    %cs:keys(%bx), %ax
        cmpw    $6, %bx
        jae     1f
        addw    $2, %cs:next
1:      popw    %bx
        iret
noKey:
        pushw   %bp
        movw    %sp, %bp
        orw     $0x0040, 6(%bp)         // the caller's zero flag: the buffer is empty
        popw    %bp
        xorw    %ax, %ax
        iret

install:
        movw    $0x3516, %ax
        int     $0x21
        movw    %bx, previous
        movw    %es, previous + 2
        movw    $handler, %dx
        movw    $0x2516, %ax
        int     $0x21
        movw    $((install - _start + 0x100 + 15) >> 4), %dx
        movw    $0x3100, %ax            // stay resident
        int     $0x21
