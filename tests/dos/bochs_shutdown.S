// SHUTDOWN.COM for the DOS cases on Bochs: writes "Shutdown" to port 8900h, which ends Bochs at
// once, so that a run ends when its batch is done rather than on a timeout. The port is not
// trapped under the V86 memory manager either.
        .code16
        .section .text.entry, "ax"
        .globl  _start
_start:
        movw    $0x8900, %dx
        movw    $word, %si
        cld
1:      lodsb
        testb   %al, %al
        jz      2f
        outb    %al, %dx
        jmp     1b
2:      hlt
        jmp     2b
word:   .asciz  "Shutdown"
