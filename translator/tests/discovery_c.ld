/* The compiled discovery fixture in a first program ROM: vectors, code and
   constants from 0, initialised data in ROM after them, copied to work RAM. */
SECTIONS {
  .vectors 0 : { *(.vectors) }
  .text 0x400 : { *(.text*) }
  .rodata : { *(.rodata*) . = ALIGN(2); }
  __data_load = .;
  .data 0x100000 : AT(__data_load) { __data_start = .; *(.data*) . = ALIGN(2); }
  __data_words = SIZEOF(.data) / 2;
  .bss : { *(.bss*) *(COMMON) }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
