// addFileSumWords (archive/file_sum.h) for the DOS build: every byte of an installed file passes
// through here, and g++'s 16-bit code for the reference (archive/file_sum_run.cpp) spends about
// three times the instructions. Four instructions a word, eight words a turn: a memory operand
// adds the word, with no load of its own. Called as the -m16 code calls: arguments on the stack
// behind a 4-byte return address, EBX, ESI, EDI and EBP kept; the words addressed through DS.
//
// Registers: EDX:EAX the plain sum, EBP:EBX the weighted sum, ESI the next word, ECX the turns.
        .code16
        .section .text.addFileSumWords, "ax"
        .globl  _Z15addFileSumWordsP7FileSumPKht

        // FileSum's fields (archive/file_sum.h).
        PLAIN = 0
        WEIGHTED = 8

        // One word at OFFSET bytes from ESI.
        .macro  word offset
        addl    \offset(%esi), %eax
        adcl    $0, %edx
        addl    %eax, %ebx
        adcl    %edx, %ebp
        .endm

_Z15addFileSumWordsP7FileSumPKht:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    20(%esp), %edi          // the FileSum
        movl    24(%esp), %esi
        movzwl  28(%esp), %ecx
        movl    PLAIN(%edi), %eax
        movl    PLAIN+4(%edi), %edx
        movl    WEIGHTED(%edi), %ebx
        movl    WEIGHTED+4(%edi), %ebp
        pushl   %ecx
        shrl    $3, %ecx
        jz      single
eight:
        word    0
        word    4
        word    8
        word    12
        word    16
        word    20
        word    24
        word    28
        addl    $32, %esi
        decl    %ecx
        jnz     eight
single:
        popl    %ecx
        andl    $7, %ecx
        jz      done
one:
        word    0
        addl    $4, %esi
        decl    %ecx
        jnz     one
done:
        movl    %eax, PLAIN(%edi)
        movl    %edx, PLAIN+4(%edi)
        movl    %ebx, WEIGHTED(%edi)
        movl    %ebp, WEIGHTED+4(%edi)
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl
