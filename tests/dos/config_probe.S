// A stand-in CONFIG.EXE for the DOSBox tests: a .COM-format program (DOS runs a file without the
// MZ signature as one, whatever its name) that writes its command tail to TAIL.TXT in the current
// directory, and "[empty]" for an empty tail, then ends with status 7 so that the test can tell
// that the installer passed the status on.
        .code16
        .section .text.entry, "ax"
        .globl  _start
_start:
        movw    $name, %dx
        xorw    %cx, %cx
        movb    $0x3C, %ah              // create TAIL.TXT
        int     $0x21
        jc      done
        movw    %ax, %bx
        xorb    %ch, %ch
        movb    0x80, %cl               // tail length, then the tail itself
        movw    $0x81, %dx
        testw   %cx, %cx
        jnz     write
        movw    $empty, %dx
        movw    $emptyEnd - empty, %cx
write:
        movb    $0x40, %ah
        int     $0x21
        movb    $0x3E, %ah              // close
        int     $0x21
done:
        movw    $0x4C07, %ax
        int     $0x21

name:   .asciz  "TAIL.TXT"
empty:  .ascii  "[empty]"
emptyEnd:
