/* Layout of the DOS load module, in two segments. The code segment is the load segment (the
   paragraph after the PSP), with the entry first in .text at offset 0. The data segment starts
   at the first paragraph after the code and holds .rodata, .data, the stack and .bss at offsets
   from 0; DS, ES and SS all point at it. Both must stay below 64 KB, the limit of every segment
   in real and in virtual 8086 mode: code because IP is 16 bits, data because every pointer is an
   offset in it. The large buffers have blocks of their own above (platform/far_memory.h). */
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The DOS test build's runs reach 730 bytes of stack at the deepest (its TRACE.TXT says, interrupt
   handlers that ran on it included); 4 KB leaves the BIOS, DOS and resident programs that borrow
   the stack more than five times that. */
STACK_SIZE = 4096;

SECTIONS
{
    . = 0;
    .text : {
        KEEP(*(.text.entry))
        *(.text .text.*)
    }
    . = ALIGN(16);
    __code_end = .;

    .rodata 0 : AT(__code_end) {
        *(.rodata .rodata.*)
    }
    /* Each data section at its data-segment offset behind the code in the file, whatever the
       alignment of its load address would otherwise make of it. */
    .data : AT(__code_end + ADDR(.data)) {
        *(.data .data.*)
        . = ALIGN(4);
        __init_array_start = .;
        KEEP(*(SORT(.init_array.*)))
        KEEP(*(.init_array .ctors))
        __init_array_end = .;
        /* A last byte, so that the file runs to the end of .data even when .data is empty; the
           file ends on a paragraph, so that DOS gives the program just the block it keeps
           (the module's paragraphs and the MZ header's minimum are the data segment's). */
        BYTE(0)
        . = ALIGN(16);
    }
    __data_end = .;

    .stack (NOLOAD) : ALIGN(16) {
        __stack_bottom = .;
        . += STACK_SIZE;
    }
    __stack_top = .;

    .bss (NOLOAD) : ALIGN(16) {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(16);
        __bss_end = .;
    }
    __data_segment_end = .;

    /DISCARD/ : {
        *(.eh_frame .eh_frame_hdr .eh_frame.*)
        *(.comment)
        *(.note .note.*)
        *(.fini_array .fini_array.* .dtors)
    }
}

/* The data segment's paragraph relative to the load segment, which is also what the MZ header
   takes as the stack segment, and the paragraphs needed beyond the file (the stack and .bss). */
__data_paragraph = __code_end / 16;
__load_module_size = __code_end + __data_end;
__min_alloc_paragraphs = (__data_segment_end - __data_end + 15) / 16;

ASSERT(__code_end <= 0x10000, "code must fit in 64 KB")
ASSERT(__data_segment_end <= 0x10000, "static data and stack must fit in 64 KB")
