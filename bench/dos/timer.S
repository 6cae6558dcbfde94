// TIMER.COM for bench/dos-install-speed: prints the emulated time as the BIOS tick count at
// 0040:006C and the count of timer channel 0, "TTTTTTTT CCCC" in hex, so that two readings
// around a program give its time to a timer clock (1,193,182 Hz). "TIMER S" first puts channel
// 0 into mode 2 (rate generator, full count of 65,536, the same 18.2 Hz), which counts down once
// per clock; the BIOS's mode 3 counts by twos and cannot be read as a time.
        .code16
        .section .text.entry, "ax"
        .globl  _start
_start:
        cmpb    $0, 0x80                // any command tail: start
        je      read
        cli
        movb    $0x34, %al              // channel 0, low then high byte, mode 2, binary
        outb    %al, $0x43
        xorb    %al, %al
        outb    %al, $0x40
        outb    %al, $0x40
        sti
read:
        pushw   %ds
        movw    $0x40, %ax
        movw    %ax, %es
        cli
        movw    %es:0x6C, %si           // ticks, low and high word
        movw    %es:0x6E, %di
        xorb    %al, %al                // latch channel 0
        outb    %al, $0x43
        inb     $0x40, %al
        movb    %al, %bl
        inb     $0x40, %al
        movb    %al, %bh                // bx: the count, down from 65,536
        movb    $0x0A, %al              // the interrupt controller's request register
        outb    %al, $0x20
        inb     $0x20, %al
        sti
        // A wrap whose tick the BIOS has not counted yet: the request is pending and the count
        // has just started again from the top.
        testb   $1, %al
        jz      print
        cmpw    $0x8000, %bx
        jb      print
        addw    $1, %si
        adcw    $0, %di
print:
        popw    %ds
        movw    $line, %bp
        movw    %di, %ax
        call    hex4
        movw    %si, %ax
        call    hex4
        incw    %bp                     // the space
        movw    %bx, %ax
        call    hex4
        movw    $line, %dx
        movw    $lineEnd - line, %cx
        movw    $1, %bx                 // standard output
        movb    $0x40, %ah
        int     $0x21
        movw    $0x4C00, %ax
        int     $0x21

// Writes ax as four hex digits at bp and moves bp past them.
hex4:
        movw    $4, %cx
1:      rolw    $4, %ax
        movb    %al, %dl
        andb    $0x0F, %dl
        addb    $'0', %dl
        cmpb    $'9', %dl
        jbe     2f
        addb    $'A' - '9' - 1, %dl
2:      movb    %dl, (%bp)
        incw    %bp
        loop    1b
        ret

line:   .ascii  "00000000 0000\r\n"
lineEnd:
