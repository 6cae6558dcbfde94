// lzwFastRun (archive/lzw_run.h) for the DOS build: the decoder's inner loop by hand, because
// g++ keeps most of its state on the stack in 16-bit code and a 386 counts every instruction.
// archive/lzw_run.cpp is the reference: the same codes taken, the same bytes, the same state
// left. 32-bit operands in real or virtual 8086 mode, called as the -m16 code calls: arguments on
// the stack behind a 4-byte return address, EBX, ESI, EDI, EBP and ES kept, the direction flag
// clear. The window, the starts and the record are in the data segment (DS); the output is its
// own segment, held in ES for the run, where offset 0 is its first byte, so every place in it is
// an offset below 64 KB and is addressed with 16-bit registers.
//
// Codes of one width come in groups of 8 that fill exactly `width` bytes, and every width starts
// on a byte after a multiple of 8 codes of its generation, so a group starts where entry n0 with
// n0 + 1 a multiple of 8 is defined. Within a group each code's byte and shift are constants: the
// group loop of each width reads a code with one load, a constant shift and a mask, and keeps n0
// for the group, each code's start and test carrying its place k. A group is entered only when
// all 8 codes lie within the run and the output has room for 8 short strings behind the target
// (64 bytes); everything else, one code at a time, is the loop that tests every code, which also
// takes what the group loop leaves (a code it cannot take, or a long string that leaves less
// room than that).
//
// Registers in both loops: EDI the target, EBP the entry the next code defines (the group's
// first in the group loop), EBX the starts less 255 slots, ES the output; EDX the next code's
// first bit, in the group loop the group's first byte in the window; EAX, ECX and ESI for each
// code.
        .code16
        .section .text.lzwFastRun, "ax"
        .globl  _Z10lzwFastRunP6LzwRun

        // LzwRun's fields (archive/lzw_run.h checks the offsets).
        BIT_POS = 0
        TARGET = 4
        NEXT_FREE = 8
        UNTIL_TEST = 12
        MASK = 16
        WIDTH = 20
        STARTS = 24
        OUT = 28
        FAST_END = 32
        END = 36
        WINDOW = 40

        // Code K of a group of width W. Its start goes in before the look-up, so that a code
        // naming the entry it defines itself (n0 + K) finds its string's end; entry e's string is
        // out[start of e - 1, start of e]. Strings of up to 4 bytes are one 32-bit move, up to
        // 3 bytes past the string, which the codes after overwrite.
        .macro  code w, k
        movw    %di, 2*\k(%ebx,%ebp,2)
        .if (((\k*\w) & 7) + \w) > 16
        movl    ((\k*\w) >> 3)(%edx), %eax
        shrl    $((\k*\w) & 7), %eax
        andl    $((1 << \w) - 1), %eax
        testb   %ah, %ah
        .else
        movzwl  ((\k*\w) >> 3)(%edx), %eax
        .if (\k*\w) & 7
        shrl    $((\k*\w) & 7), %eax
        .endif
        andb    $(((1 << \w) - 1) >> 8), %ah
        .endif
        jz      literal\w\()_\k
        .if \k
        leal    -\k(%eax), %ecx
        cmpl    %ebp, %ecx
        .else
        cmpl    %ebp, %eax
        .endif
        jae     own\w\()_\k             // the entry this code defines, or above it
        movzwl  -2(%ebx,%eax,2), %esi
        movzwl  (%ebx,%eax,2), %ecx
        subl    %esi, %ecx              // length - 1
        cmpl    $3, %ecx
        ja      longer\w\()_\k
        movl    %es:(%si), %eax
        movl    %eax, %es:(%di)
        leal    1(%edi,%ecx), %edi
next\w\()_\k:
        .endm

        // What code K of width W does out of line; each goes on with code K + 1.
        .macro  paths w, k
literal\w\()_\k:
        movb    %al, %es:(%di)
        incl    %edi
        jmp     next\w\()_\k
longer\w\()_\k:                         // ECX the length - 1, above 3; ESI the string
        cmpl    $7, %ecx
        ja      long\w\()_\k
        movl    %es:(%si), %eax
        movl    %es:4(%si), %esi
        movl    %eax, %es:(%di)
        movl    %esi, %es:4(%di)
        leal    1(%edi,%ecx), %edi
        jmp     next\w\()_\k
own\w\()_\k:                            // the flags of comparing code - K with n0
        ja      stop\w\()_\k
        movzwl  -2(%ebx,%eax,2), %esi
        movzwl  (%ebx,%eax,2), %ecx
        subl    %esi, %ecx
        cmpl    $7, %ecx
        ja      long\w\()_\k
        // The string ends on the target, so the high word first: the low one reads nothing this
        // writes. Its last byte is its first, which the copy read before writing.
        movl    %es:4(%si), %eax
        movl    %eax, %es:4(%di)
        movl    %es:(%si), %eax
        movl    %eax, %es:(%di)
        movb    %al, %es:(%edi,%ecx)
        leal    1(%edi,%ecx), %edi
        jmp     next\w\()_\k
long\w\()_\k:                           // byte by byte, which also serves a code naming its own
        incl    %ecx
        movl    lzwEnd, %eax
        subl    %edi, %eax
        cmpl    %eax, %ecx
        ja      stop\w\()_\k            // past the end of the output: the caller's
        rep movsb %es:(%si), %es:(%di)
        cmpl    lzwRoomEnd, %edi
        jle     next\w\()_\k
        movl    $\k + 1, %eax           // too little room left for the rest of the group
        jmp     exit\w
stop\w\()_\k:
        movl    $\k, %eax
        jmp     exit\w
        .endm

        // The group loop of width W, entered with EDX at a group's first bit.
        .macro  groups w
groupsOf\w:
        shrl    $3, %edx
        addl    lzwWindow, %edx
group\w:
        code    \w, 0
        code    \w, 1
        code    \w, 2
        code    \w, 3
        code    \w, 4
        code    \w, 5
        code    \w, 6
        code    \w, 7
        addl    $8, %ebp
        addl    $\w, %edx
        cmpl    lzwLastGroup, %ebp
        ja      leave\w
        cmpl    lzwRoomEnd, %edi
        jle     group\w
leave\w:
        xorl    %eax, %eax
// EAX the codes of the group decoded: back to bits, and on one code at a time.
exit\w:
        addl    %eax, %ebp
        imull   $\w, %eax, %eax
        subl    lzwWindow, %edx
        shll    $3, %edx
        addl    %eax, %edx
        jmp     oneCode
        paths   \w, 0
        paths   \w, 1
        paths   \w, 2
        paths   \w, 3
        paths   \w, 4
        paths   \w, 5
        paths   \w, 6
        paths   \w, 7
        .endm

_Z10lzwFastRunP6LzwRun:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %es
        movl    22(%esp), %eax
        movl    %eax, lzwRecord
        movw    OUT(%eax), %es
        movl    BIT_POS(%eax), %edx
        movl    TARGET(%eax), %edi
        movl    NEXT_FREE(%eax), %ebp
        movl    STARTS(%eax), %ebx
        subl    $2 * 255, %ebx
        movl    UNTIL_TEST(%eax), %ecx
        addl    %ebp, %ecx
        movl    %ecx, lzwStop
        subl    $8, %ecx
        movl    %ecx, lzwLastGroup
        movl    MASK(%eax), %ecx
        movl    %ecx, lzwMask
        movl    WIDTH(%eax), %ecx
        movl    %ecx, lzwWidth
        movl    WINDOW(%eax), %ecx
        movl    %ecx, lzwWindow
        movl    FAST_END(%eax), %ecx
        movl    %ecx, lzwFastEnd
        movl    END(%eax), %ecx
        movl    %ecx, lzwEnd
        subl    $64, %ecx               // signed: below 0 for outputs under 64 bytes
        movl    %ecx, lzwRoomEnd

// One code at a time, every test made; into the group loop wherever a group can be taken whole.
oneCode:
        cmpl    lzwStop, %ebp
        jae     done
        cmpl    lzwFastEnd, %edi
        ja      done
        leal    1(%ebp), %eax
        testb   $7, %al
        jnz     single
        addl    $7, %eax
        cmpl    lzwStop, %eax
        ja      single
        cmpl    lzwRoomEnd, %edi
        jg      single
        movb    lzwWidth, %al
        cmpb    $10, %al
        jb      groupsOf9
        je      groupsOf10
        cmpb    $11, %al
        je      groupsOf11
        jmp     groupsOf12

single:
        movl    %edx, %esi
        shrl    $3, %esi
        addl    lzwWindow, %esi
        movl    (%esi), %eax
        movl    %edx, %ecx
        andl    $7, %ecx
        shrl    %cl, %eax
        andl    lzwMask, %eax
        movw    %di, (%ebx,%ebp,2)
        cmpl    $256, %eax
        jae     singleEntry
        movb    %al, %es:(%di)
        incl    %edi
singleTaken:
        addl    lzwWidth, %edx
        incl    %ebp
        jmp     oneCode
singleEntry:
        cmpl    %ebp, %eax              // above the entry being defined: the caller's
        ja      done
        movzwl  -2(%ebx,%eax,2), %esi
        movzwl  (%ebx,%eax,2), %ecx
        subl    %esi, %ecx              // length - 1
        cmpl    $7, %ecx
        ja      singleLong
        // Two words, high first (see the group loop), up to 6 bytes past the string, then the
        // last byte again: for a code naming the entry it defines, that is its first.
        movl    %es:4(%si), %eax
        movl    %eax, %es:4(%di)
        movl    %es:(%si), %eax
        movl    %eax, %es:(%di)
        movb    %es:(%esi,%ecx), %al
        movb    %al, %es:(%edi,%ecx)
        leal    1(%edi,%ecx), %edi
        jmp     singleTaken
singleLong:
        incl    %ecx
        movl    lzwEnd, %eax
        subl    %edi, %eax
        cmpl    %eax, %ecx              // past the end of the output: the caller's
        ja      done
        rep movsb %es:(%si), %es:(%di)
        jmp     singleTaken

done:
        movl    lzwRecord, %eax
        movl    %edx, BIT_POS(%eax)
        movl    %edi, TARGET(%eax)
        movl    %ebp, NEXT_FREE(%eax)
        movl    lzwStop, %ecx
        subl    %ebp, %ecx
        movl    %ecx, UNTIL_TEST(%eax)
        popw    %es
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

        groups  9
        groups  10
        groups  11
        groups  12

        // The run's constants, where the loops compare with them directly.
        .section .bss.lzwFastRun, "aw", @nobits
        .balign 4
lzwRecord:      .skip 4
lzwStop:        .skip 4         // the entry whose code the run stops before
lzwLastGroup:   .skip 4         // the last group's first entry within the run
lzwMask:        .skip 4
lzwWidth:       .skip 4
lzwWindow:      .skip 4
lzwFastEnd:     .skip 4
lzwEnd:         .skip 4
lzwRoomEnd:     .skip 4         // the last target with room for a group of short strings
