| The compiled discovery fixture's vectors and start-up: initialised data
| copied from ROM to work RAM, then main.
        .section .vectors,"ax"
        .long   0x10F300
        .long   _start
        .rept   23
        .long   0
        .endr
        .long   vblank                  | level 1
        .rept   38
        .long   0
        .endr
        .text
        .globl  _start
_start:
        lea     __data_load,a0
        lea     __data_start,a1
        move.w  #__data_words,d0
        bra.s   2f
1:      move.w  (a0)+,(a1)+
2:      dbra    d0,1b
        jsr     main
        bra.s   _start
