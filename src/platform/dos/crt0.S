// Entry of the DOS load module. DOS starts it with CS:IP at the module's first byte and DS = ES =
// the PSP segment; this points DS, ES and SS at the data segment behind the code, checks the
// processor and the DOS version, and calls dosStart with the PSP segment. Nothing here or after
// changes segment limits or needs privileges, so the program runs alike in real mode and in
// virtual 8086 mode under a memory manager: every offset stays below 64 KB in its segment.
        .code16
        .section .text.entry, "ax"
        .globl _start
_start:
        // A short jump, so that the description below is at offset 2 of the module.
        .byte   0xEB, begin - 1f
1:

        // Load module description, read by the MZ writer: magic, then the words of the MZ
        // header that depend on the module: initial SS (relative to the load segment) and SP,
        // and the paragraphs needed beyond the module (stack and .bss). The
        // entry is the module's first byte (CS 0, IP 0).
        .ascii  "DILM"
        .word   __data_paragraph
        .word   __stack_top
        .word   __min_alloc_paragraphs

begin:
        movw    %ds, %bx                // the PSP, kept in BX up to dosStart
        movw    %cs, %ax
        addw    $__data_paragraph, %ax
        movw    %ax, %ds
        movw    %ax, %es
        // No interrupt comes between the load of SS and the next instruction, so SS and ESP
        // change together without CLI, which a memory manager may have to trap.
        movw    %ax, %ss
        movl    $__stack_top, %esp
        cld

        // A 386 or later: FLAGS bits 12-15 are stuck at 1 on an 8086 and at 0 on a 286 in real
        // mode; a 386 lets bit 14 (NT) be set.
        pushfw
        popw    %ax
        movw    %ax, %cx
        orw     $0x4000, %ax
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        pushw   %cx
        popfw
        testw   $0x4000, %ax
        jnz     is386
        // A memory manager that handles POPF for us may keep NT clear; protection enabled (not
        // privileged to read) then says that it runs DOS in virtual 8086 mode, on a 386 or later.
        smsw    %ax
        testb   $1, %al
        jz      no386
is386:

        // DOS 3.0 or later: the own path behind the environment and the "fail" answer to a
        // critical error come with it. DOS 1 answers 0. The call returns in BX and CX too.
        pushw   %bx
        movb    $0x30, %ah
        int     $0x21
        popw    %bx
        cmpb    $3, %al
        jb      oldDos

        movzwl  %bx, %ebx
        pushl   %ebx
        calll   dosStart
        // dosStart ends the process itself.
1:      jmp     1b

no386:
        movw    $msg386, %dx
        jmp     refuse
oldDos:
        movw    $msgDos, %dx
refuse:
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4C02, %ax
        int     $0x21

        .section .rodata
msg386: .ascii  "This install program needs an 80386 processor or better.\r\n$"
msgDos: .ascii  "This install program needs DOS 3.0 or later.\r\n$"

// Ctrl-Break handler (int 23h): returning with IRET tells DOS to go on, so a break never ends the
// installer in the middle of a file.
        .section .text
        .globl  ignoreBreak
ignoreBreak:
        iret

// Critical-error handler (int 24h): answer "fail", so that the failing call returns an error to
// its caller instead of DOS asking "Abort, Retry, Fail?" over the installer's screen.
        .globl  failCriticalError
failCriticalError:
        movb    $3, %al
        iret
