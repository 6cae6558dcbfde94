// Entry of the DOS load module. DOS starts it with CS:IP at the module's first byte and DS = ES =
// the PSP segment; this points DS, ES and SS at the data segment behind the code, checks the
// processor, switches the data segments to 4 GB limits (unreal mode) so that 32-bit offsets above
// 64 KB work, and calls dosStart with the PSP segment.
        .code16
        .section .text.entry, "ax"
        .globl _start
_start:
        // A short jump, so that the description below is at offset 2 of the module.
        .byte   0xEB, begin - 1f
1:

        // Load module description, read by the MZ writer: magic, then the words of the MZ
        // header that depend on the module: initial SS (relative to the load segment) and SP,
        // and the paragraphs needed beyond the module (stack, .bss and a minimum heap). The
        // entry is the module's first byte (CS 0, IP 0).
        .ascii  "DILM"
        .word   __data_paragraph
        .word   __stack_top
        .word   __min_alloc_paragraphs

begin:
        movw    %ds, %bx                // the PSP, kept in BX up to dosStart
        cli
        movw    %cs, %ax
        addw    $__data_paragraph, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %ss
        movl    $__stack_top, %esp
        sti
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
        jz      no386

        // DOS 3.0 or later: the own path behind the environment and the "fail" answer to a
        // critical error come with it. DOS 1 answers 0. The call returns in BX and CX too.
        pushw   %bx
        movb    $0x30, %ah
        int     $0x21
        popw    %bx
        cmpb    $3, %al
        jb      oldDos

        // Protection enabled means a virtual 8086 monitor (a memory manager) runs us; it would
        // not let us change segment limits.
        smsw    %ax
        testb   $1, %al
        jnz     v86

        // Unreal mode (see enterUnreal); the descriptor table's linear address first.
        xorl    %eax, %eax
        movw    %cs, %ax
        shll    $4, %eax
        addl    $gdt, %eax
        movl    %eax, %cs:gdtr + 2
        callw   enterUnreal

        movzwl  %bx, %ebx
        pushl   %ebx
        calll   dosStart
        // dosStart ends the process itself.
        hlt

no386:
        movw    $msg386, %dx
        jmp     refuse
oldDos:
        movw    $msgDos, %dx
        jmp     refuse
v86:
        movw    $msgV86, %dx
refuse:
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4C02, %ax
        int     $0x21

        .section .rodata
msg386: .ascii  "This install program needs an 80386 processor or better.\r\n$"
msgDos: .ascii  "This install program needs DOS 3.0 or later.\r\n$"
msgV86: .ascii  "This install program must run in real mode, but a memory manager runs DOS in\r\n"
        .ascii  "virtual 8086 mode (an expanded-memory emulator, for one). Please restart the\r\n"
        .ascii  "computer without it: choose a start-up menu entry that does not load it, or\r\n"
        .ascii  "load only the XMS driver in CONFIG.SYS (put REM in front of the line that\r\n"
        .ascii  "loads the memory manager). Then start this program again.\r\n$"

// Loads DS, ES, FS, GS and SS once with a flat 4 GB data descriptor and goes back to real mode;
// the limits stay cached when the segments get their real-mode values again, so 32-bit offsets
// pass 64 KB ("unreal mode"). SS takes part because the compiler may address heap data through
// EBP, which goes through SS; the descriptor's B bit is clear, so the stack still works with SP
// as in real mode. Keeps every register. Reached from the start and from the fault handlers,
// with any DS: it addresses its table through CS. No stack is used while SS holds the selector.
        .section .text
enterUnreal:
        pushfw
        cli
        pushw   %ds
        pushw   %es
        pushw   %fs
        pushw   %gs
        pushl   %eax
        pushw   %dx
        pushw   %bx
        movw    %ss, %bx
        lgdtl   %cs:gdtr
        movl    %cr0, %eax
        orb     $1, %al
        movl    %eax, %cr0
        jmp     1f
1:      movw    $8, %dx
        movw    %dx, %ds
        movw    %dx, %es
        movw    %dx, %fs
        movw    %dx, %gs
        movw    %dx, %ss
        andb    $0xFE, %al
        movl    %eax, %cr0
        jmp     2f
2:      movw    %bx, %ss
        popw    %bx
        popw    %dx
        popl    %eax
        popw    %gs
        popw    %fs
        popw    %es
        popw    %ds
        popfw
        retw

// Interrupt 0Dh: in real mode both IRQ 5 and the processor's general-protection fault arrive
// here. A fault means that something (a BIOS block move for a disk cache, say) put the segment
// limits back to 64 KB: enter unreal mode again and retry the instruction. IRQ 5, which the
// interrupt controller shows in service, goes on to the handler that was there before.
        .globl  generalProtection
        .globl  previousInterrupt0D
generalProtection:
        pushw   %ax
        movb    $0x0B, %al              // read the master controller's in-service register
        outb    %al, $0x20
        inb     $0x20, %al
        testb   $0x20, %al
        popw    %ax
        jnz     3f
        callw   enterUnreal
        iret
3:      ljmpw   *%cs:previousInterrupt0D

// Interrupt 0Ch: the stack-segment fault of an access through SS (EBP-based) above a 64 KB limit
// arrives here, as does IRQ 4 (the first serial port); the same as above, with IRQ 4.
        .globl  stackFault
        .globl  previousInterrupt0C
stackFault:
        pushw   %ax
        movb    $0x0B, %al
        outb    %al, $0x20
        inb     $0x20, %al
        testb   $0x10, %al
        popw    %ax
        jnz     3f
        callw   enterUnreal
        iret
3:      ljmpw   *%cs:previousInterrupt0C

        .balign 4
previousInterrupt0D:
        .long   0
previousInterrupt0C:
        .long   0
        .balign 8
gdt:    .quad   0
        // Data segment: base 0, limit 0xFFFFF pages (4 GB), present, writable, 4 KB granularity.
        .word   0xFFFF, 0x0000
        .byte   0x00, 0x92, 0x8F, 0x00
gdtr:   .word   15
        .long   0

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
