| 913-p1.p1 of the bank set: once a frame the program calls the routine at 0x200100 in
| the bank window, first with bank 0 mapped, then with bank 1, and shows what each
| returned. The two banks hold the same code over different numbers (p2.s), so a run
| that took one bank's code for the other's shows a wrong sum.
        .include "hardware.inc"

        .equ    FRAME, 0x100000         | word: vblanks since the cartridge started
        .equ    VBLANK_FLAG, 0x100002   | byte: set by the vblank handler
        .equ    BANK_SUM, 0x200100      | the routine, in either bank: d0 its sum

        .text
        .long   WORK_RAM_TOP
        .long   start
        .rept   22
        .long   exception
        .endr
        .long   spurious
        .long   vblank
        .long   spurious                | the timer is never started
        .long   level3
        .rept   36
        .long   exception
        .endr

        .org    0x100
        .ascii  "NEO-GEO"               | the system ROM looks for this before handing over
        .byte   0
        .org    0x122
        jmp     (start).l               | the system ROM's hand-over entry

        .org    0x200
start:
        move.w  #0x2700,sr
        lea     WORK_RAM_TOP,sp
        move.b  d0,WATCHDOG
        lea     LSPC,a5
        move.w  #0,6(a5)
        move.w  #7,LSPC_ACK
        clr.l   FRAME
        move.w  #0x7FFF,PALETTE+(16+1)*2 | palette 1: white text on a black shadow
        move.w  #0x8000,PALETTE+(16+2)*2
        move.w  #0x0111,BACKDROP
        move.w  #FIX_MAP,(a5)           | the system ROM's text off
        move.w  #1,4(a5)
        move.w  #0x0020,d0
        move.w  #40*32-1,d1
1:      move.w  d0,2(a5)
        dbra    d1,1b
        lea     texts(pc),a1
        bsr     print_list
        move.w  #0x2000,sr

main_loop:
        tst.b   VBLANK_FLAG
        beq.s   main_loop
        clr.b   VBLANK_FLAG
        move.b  d0,WATCHDOG
        move.b  #0,BANK_SELECT
        jsr     BANK_SUM
        move.w  d0,d4
        move.b  #1,BANK_SELECT
        jsr     BANK_SUM
        move.w  d0,d5
        move.b  #0,BANK_SELECT
        move.w  d4,d1
        move.w  bank0_pos(pc),d0
        bsr     print_hex4
        move.w  d5,d1
        move.w  bank1_pos(pc),d0
        bsr     print_hex4
        move.w  FRAME,d1
        move.w  frame_pos(pc),d0
        bsr     print_hex4
        bra.s   main_loop

vblank:
        move.w  #4,LSPC_ACK
        addq.w  #1,FRAME
        st      VBLANK_FLAG
        rte
level3:
        move.w  #1,LSPC_ACK
spurious:
        rte
| Any error: stop kicking the watchdog, which then restarts the machine.
exception:
        bra.s   exception

        .include "print.inc"

bank0_pos:      fixpos 12, 4
bank1_pos:      fixpos 12, 5
frame_pos:      fixpos 12, 2
texts:
        fixpos  2, 2
        .word   0x1000
        .asciz  "FRAME"
        .balign 2
        fixpos  2, 4
        .word   0x1000
        .asciz  "BANK 0"
        .balign 2
        fixpos  2, 5
        .word   0x1000
        .asciz  "BANK 1"
        .balign 2
        .word   0
