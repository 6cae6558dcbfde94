// COPY21.COM for bench/dos-install-speed: the disk path alone. Copies every file of SRC\ into
// DST\ through int 21h, 16,384 bytes per read and write, as plainly as DOS allows: the time the
// installer's copying is measured against.
        .code16
        .section .text.entry, "ax"
        .globl  _start
_start:
        movw    $dta, %dx
        movb    $0x1A, %ah              // the disk transfer area for the search
        int     $0x21
        movw    $pattern, %dx
        xorw    %cx, %cx
        movb    $0x4E, %ah              // find the first file
        int     $0x21
        jc      done
copyOne:
        movw    $srcName, %di
        call    appendName
        movw    $dstName, %di
        call    appendName
        movw    $srcPath, %dx
        movw    $0x3D00, %ax            // open for reading
        int     $0x21
        jc      done
        movw    %ax, %si
        movw    $dstPath, %dx
        xorw    %cx, %cx
        movb    $0x3C, %ah              // create
        int     $0x21
        jc      done
        movw    %ax, %di
block:
        movw    %si, %bx
        movw    $buffer, %dx
        movw    $16384, %cx
        movb    $0x3F, %ah              // read
        int     $0x21
        jc      done
        testw   %ax, %ax
        jz      closeBoth
        movw    %ax, %cx
        movw    %di, %bx
        movb    $0x40, %ah              // write
        int     $0x21
        jc      done
        jmp     block
closeBoth:
        movw    %si, %bx
        movb    $0x3E, %ah
        int     $0x21
        movw    %di, %bx
        movb    $0x3E, %ah
        int     $0x21
        movb    $0x4F, %ah              // find the next file
        int     $0x21
        jnc     copyOne
done:
        movw    $0x4C00, %ax
        int     $0x21

// Copies the found file's name (at dta + 30, NUL-terminated) to di.
appendName:
        movw    $dta + 30, %bx
1:      movb    (%bx), %al
        movb    %al, (%di)
        incw    %bx
        incw    %di
        testb   %al, %al
        jnz     1b
        ret

pattern: .asciz "SRC\\*.*"
srcPath: .ascii "SRC\\"
srcName: .space 13
dstPath: .ascii "DST\\"
dstName: .space 13
dta:     .space 43
        .balign 16
buffer:
