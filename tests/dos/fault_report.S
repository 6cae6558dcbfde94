// FAULTREP.COM for the DOS cases' negative control: stays resident on the vectors a real-mode
// processor takes for an offset past a segment's 64 KB (int 0Dh for most segments, int 0Ch for
// SS). A fault writes "segment limit fault in CS:IP" to port E9h and ends Bochs through its
// shutdown port, so that the test sees the fault at once rather than a program that hangs. The
// same vectors carry IRQ 5 and IRQ 4, which the Bochs machine of the tests does not raise.
        .code16
        .section .text.entry, "ax"
        .globl  _start
_start:
        jmp     install

        .set    DEBUG_PORT, 0xE9
        .set    SHUTDOWN_PORT, 0x8900

stackFault:
        movb    $'C', %cs:vector
generalFault:
        movw    %sp, %bp
        movw    $DEBUG_PORT, %dx
        movw    $message, %si
        call    say
        movb    %cs:vector, %al
        outb    %al, %dx
        movb    %cs:vector + 1, %al
        outb    %al, %dx
        movw    $inText, %si
        call    say
        movw    2(%bp), %ax             // the faulting CS
        call    hexWord
        movb    $':', %al
        outb    %al, %dx
        movw    0(%bp), %ax             // and IP
        call    hexWord
        movb    $'\n', %al
        outb    %al, %dx
        movw    $SHUTDOWN_PORT, %dx
        movw    $shutdown, %si
        call    say
1:      hlt
        jmp     1b

// Writes the zero-ended text at CS:SI to port DX.
say:
        movb    %cs:(%si), %al
        testb   %al, %al
        jz      2f
        outb    %al, %dx
        incw    %si
        jmp     say
2:      ret

// Writes AX as four hexadecimal digits to port DX.
hexWord:
        movw    $4, %cx
3:      rolw    $4, %ax
        movw    %ax, %bx
        andw    $15, %bx
        pushw   %ax
        movb    %cs:digits(%bx), %al
        outb    %al, %dx
        popw    %ax
        loop    3b
        ret

message:  .asciz  "segment limit fault (int 0"
vector:   .ascii  "Dh"
inText:   .asciz  ") in "
shutdown: .asciz  "Shutdown"
digits:   .ascii  "0123456789ABCDEF"

install:
        movw    $generalFault, %dx
        movw    $0x250D, %ax
        int     $0x21
        movw    $stackFault, %dx
        movw    $0x250C, %ax
        int     $0x21
        movw    $((install - _start + 0x100 + 15) >> 4), %dx
        movw    $0x3100, %ax            // stay resident
        int     $0x21
