// lzwFastRun (archive/lzw_run.h) for the DOS build: the decoder's inner loop by hand, because
// g++ keeps most of its state on the stack in 16-bit code and a 386 counts every instruction.
// archive/lzw_run.cpp is the reference: the same codes taken, the same bytes, the same state
// left, code for code. 32-bit operands and addresses in real or virtual 8086 mode, called as the
// -m16 code calls: arguments on the stack behind a 4-byte return address, EBX, ESI, EDI, EBP
// and ES kept, the direction flag clear. The window, the dictionary and the record are in the
// data segment (DS); the output is its own segment, held in ES for the run, where offset 0 is
// its first byte, so every place in it is an offset below 64 KB.
//
// Registers: EDX the next code's first bit, EDI the target, EBP the LzwRun record, ES the
// output; EAX, EBX, ECX and ESI for each code.
        .code16
        .section .text.lzwFastRun, "ax"
        .globl  _Z10lzwFastRunP6LzwRun

        // LzwRun's fields (archive/lzw_run.h checks the offsets).
        BIT_POS = 0
        TARGET = 4
        DEFINED = 8
        NEXT_FREE = 12
        UNTIL_TEST = 16
        MASK = 20
        WIDTH = 24
        ENTRIES = 28
        OUT = 32
        FAST_END = 36
        END = 40
        WINDOW = 44
        // entries[0] is the slot of code 255.
        SLOT_255 = 255 * 4

_Z10lzwFastRunP6LzwRun:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %es
        movl    22(%esp), %ebp
        movw    OUT(%ebp), %es
        movl    BIT_POS(%ebp), %edx
        movl    TARGET(%ebp), %edi
        cmpl    $0, UNTIL_TEST(%ebp)
        jne     test

nextCode:
        // The code: a 32-bit little-endian load at its first byte, shifted and masked.
        movl    %edx, %ebx
        shrl    $3, %ebx
        addl    WINDOW(%ebp), %ebx
        movl    (%ebx), %eax
        movl    %edx, %ecx
        andl    $7, %ecx
        shrl    %cl, %eax
        andl    MASK(%ebp), %eax
        // The entry the previous code defines, before this code is looked up.
        movl    NEXT_FREE(%ebp), %ebx
        movl    ENTRIES(%ebp), %esi
        movl    DEFINED(%ebp), %ecx
        movl    %ecx, -SLOT_255(%esi,%ebx,4)
        cmpl    $256, %eax
        jae     entry

        // A literal.
        movb    %al, %es:(%edi)
        movl    %edi, %ecx
        orl     $0x20000, %ecx          // start, length 1 + 1
        movl    %ecx, DEFINED(%ebp)
        incl    %edi
// The loop's tests at its bottom, so that a literal runs straight through.
taken:
        addl    WIDTH(%ebp), %edx
        incl    NEXT_FREE(%ebp)
        decl    UNTIL_TEST(%ebp)
        jz      stop
test:
        cmpl    FAST_END(%ebp), %edi
        jbe     nextCode
        jmp     stop

entry:
        cmpl    %ebx, %eax              // above the entry being defined: the caller's
        ja      stop
        movl    -SLOT_255(%esi,%eax,4), %eax
        movl    %eax, %ecx
        shrl    $16, %ecx               // length
        movzwl  %ax, %esi               // source
        cmpl    $8, %ecx
        ja      long
        // Two words, up to 6 bytes past the string, then the last byte again: for a code naming
        // the entry it defines, that byte is the first, which the words read before writing it.
        movl    %es:(%esi), %eax
        movl    %es:4(%esi), %ebx
        movl    %eax, %es:(%edi)
        movl    %ebx, %es:4(%edi)
        movb    %es:-1(%esi,%ecx), %al
        movb    %al, %es:-1(%edi,%ecx)
        movl    %edi, %ebx
        leal    1(%ecx), %eax
        shll    $16, %eax
        orl     %eax, %ebx
        movl    %ebx, DEFINED(%ebp)      // start, length + 1
        addl    %ecx, %edi
        addl    WIDTH(%ebp), %edx
        incl    NEXT_FREE(%ebp)
        decl    UNTIL_TEST(%ebp)
        jnz     test
        jmp     stop

long:
        movl    END(%ebp), %eax
        subl    %edi, %eax
        cmpl    %eax, %ecx              // past the end of the output: the caller's
        ja      stop
        movl    %edi, %ebx
        leal    1(%ecx), %eax
        shll    $16, %eax
        orl     %eax, %ebx
        movl    %ebx, DEFINED(%ebp)      // start, length + 1
        // Byte by byte forward, which also gives a code naming the entry it defines its last
        // byte; rep movsd would not. Both ends in the output's segment.
        addr32 rep movsb %es:(%esi), %es:(%edi)
        jmp     taken

stop:
        movl    %edx, BIT_POS(%ebp)
        movl    %edi, TARGET(%ebp)
        popw    %es
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl
