/* The cartridge's first program ROM at 0, its variables in work RAM from 0x100000
   (below the stack at 0x10F300 and the system's variables above it). */
OUTPUT_ARCH(m68k)

MEMORY {
    rom (rx) : ORIGIN = 0x000000, LENGTH = 0x100000
    ram (rw) : ORIGIN = 0x100000, LENGTH = 0x00E000
}
SECTIONS {
    .text : {
        KEEP(*(.vectors))
        *(.text .text.*)
    } > rom
    .rodata : {
        *(.rodata .rodata.*)
        . = ALIGN(2);
    } > rom
    .data : {
        _data_start = .;
        *(.data .data.*)
        . = ALIGN(2);
        _data_end = .;
    } > ram AT > rom
    _data_load = LOADADDR(.data);
    .bss (NOLOAD) : {
        _bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(2);
        _bss_end = .;
    } > ram
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gnu.attributes) }
}
