// KEYTYPE.COM for the DOS cases of the real build: stays resident and types keys for the BIOS
// keyboard that the installer reads through int 16h. The command tail names them, one letter a
// key: E Enter, X Esc (blanks between them are skipped); once they are used up every read gets
// Esc, so that a run that asks for more keys ends instead of waiting. Asking whether a key waits
// always says no, so the copying is never stopped. Other functions go to the BIOS.
//
//   KEYTYPE EEEE
        .code16
        .section .text.entry, "ax"
        .globl  _start
_start:
        jmp     install

        .set    KEY_ENTER, 0x1C0D
        .set    KEY_ESC, 0x011B
        .set    MAX_KEYS, 64

previous:
        .long   0
next:   .word   0
count:  .word   0
keys:   .fill   MAX_KEYS, 2, 0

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
        movw    $KEY_ESC, %ax
        cmpw    %cs:count, %bx
        jae     1f
        shlw    $1, %bx
        movw    %cs:keys(%bx), %ax
        incw    %cs:next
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
        cld
        movw    $0x81, %si
        xorb    %ch, %ch
        movb    0x80, %cl
        movw    $keys, %di
        xorw    %bx, %bx                // keys stored
parse:
        jcxz    parsed
        lodsb
        decw    %cx
        andb    $0xDF, %al              // upper case
        movw    $KEY_ENTER, %dx
        cmpb    $'E', %al
        je      store
        movw    $KEY_ESC, %dx
        cmpb    $'X', %al
        jne     parse
store:
        cmpw    $MAX_KEYS, %bx
        jae     parsed
        movw    %dx, (%di)
        addw    $2, %di
        incw    %bx
        jmp     parse
parsed:
        movw    %bx, count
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
