| sp-s2.sp1: the project's own system ROM. It starts the machine, shows its screen for a
| moment and hands the machine to the cartridge through the system latches.
        .include "hardware.inc"
        .equ    HANDOVER_VBLANKS, 30
        .equ    SYSTEM_BACKDROP, 0x0236

        .text
        .long   WORK_RAM_TOP            | 0: stack
        .long   reset                   | 1: reset
        .rept   22
        .long   exception               | 2-23: errors and traps
        .endr
        .long   spurious                | 24
        .long   vblank                  | 25: level 1
        .long   timer                   | 26: level 2
        .long   level3                  | 27: level 3, pending after every reset
        .rept   36
        .long   exception               | 28-63
        .endr

        .org    0x400
reset:
        move.w  #0x2700,sr
        move.b  d0,WATCHDOG
        lea     WORK_RAM_TOP,sp
        move.w  #7,LSPC_ACK             | drop every pending level, the reset level included
        move.b  d0,VECTORS_SYSTEM
        move.b  d0,ROMS_SYSTEM
        move.b  d0,BACKUP_LOCK
        move.b  d0,PALETTE_BANK0
        lea     LSPC,a5
        move.w  #0,6(a5)                | timer off, auto-animation every frame
        move.w  #1,4(a5)

        | Work RAM survives a watchdog reset: count the starts so a reset shows.
        cmpi.l  #0x4B564C4E,BOOT_MAGIC
        beq.s   1f
        move.l  #0x4B564C4E,BOOT_MAGIC
        clr.w   BOOT_COUNT
1:      addq.w  #1,BOOT_COUNT
        clr.w   SYS_VBLANKS
        clr.b   SYS_SOUND

        | Palette bank 0: black, white text in palette 1, then the backdrop.
        lea     PALETTE,a0
        move.w  #4095,d1
        move.w  #0x8000,d0
2:      move.w  d0,(a0)+
        dbra    d1,2b
        move.w  #0x7FFF,PALETTE+(16+3)*2 | the system font draws in colour 3
        move.w  #0x8000,PALETTE+(16+2)*2
        move.w  #SYSTEM_BACKDROP,BACKDROP

        | Fix map to blanks, every sprite to height 0.
        move.w  #FIX_MAP,(a5)
        move.w  #0x0020,d0
        move.w  #40*32-1,d1
3:      move.w  d0,2(a5)
        dbra    d1,3b
        move.w  #SCB3,(a5)
        moveq   #0,d0
        move.w  #511,d1
4:      move.w  d0,2(a5)
        dbra    d1,4b

        lea     texts(pc),a1
        bsr     print_list
        move.w  BOOT_COUNT,d1
        move.w  boot_pos(pc),d0
        bsr     print_hex4

        | Ask the system sound ROM for its complement of 0x3C; the reply is read a frame later.
        move.b  #0x3C,SOUND_PORT
        move.w  #0x2000,sr

wait:   move.w  SYS_VBLANKS,d0
        cmpi.w  #2,d0
        bne.s   5f
        tst.b   SYS_SOUND
        bne.s   5f
        move.b  SOUND_PORT,d1
        move.b  d1,SYS_SOUND
        move.w  sound_pos(pc),d0
        bsr     print_hex2
5:      move.w  SYS_VBLANKS,d0
        cmpi.w  #HANDOVER_VBLANKS,d0
        blo.s   wait

        | Hand-over: the cartridge's vectors, S ROM and M1 ROM, then its entry at 0x122.
        move.w  #0x2700,sr
        cmpi.l  #0x4E454F2D,0x100       | "NEO-" of the cartridge header
        bne.s   no_cart
        move.b  d0,VECTORS_CART
        move.b  d0,ROMS_CART
        jmp     0x122

no_cart:
        lea     no_cart_text(pc),a1
        bsr     print_list
        move.w  #0x2000,sr
6:      bra.s   6b                      | the vblank handler keeps kicking the watchdog

vblank:
        move.w  #4,LSPC_ACK
        move.b  d0,WATCHDOG
        addq.w  #1,SYS_VBLANKS
        rte
timer:
        move.w  #2,LSPC_ACK
        rte
level3:
        move.w  #1,LSPC_ACK
        rte
spurious:
        rte

| Any error: say so and stop kicking the watchdog, which then restarts the machine.
exception:
        move.w  #0x2700,sr
        lea     WORK_RAM_TOP,sp
        lea     LSPC,a5
        lea     error_text(pc),a1
        bsr     print_list
7:      bra.s   7b

        .include "print.inc"

boot_pos:       fixpos 12, 6
sound_pos:      fixpos 12, 7
texts:
        fixpos  4, 3
        .word   0x1000
        .asciz  "KELVANE SYSTEM ROM"
        .balign 2
        fixpos  4, 6
        .word   0x1000
        .asciz  "BOOT"
        .balign 2
        fixpos  4, 7
        .word   0x1000
        .asciz  "SOUND"
        .balign 2
        fixpos  4, 9
        .word   0x1000
        .asciz  "STARTING CARTRIDGE"
        .balign 2
        .word   0
no_cart_text:
        fixpos  4, 11
        .word   0x1000
        .asciz  "NO CARTRIDGE"
        .balign 2
        .word   0
error_text:
        fixpos  4, 13
        .word   0x1000
        .asciz  "SYSTEM ERROR"
        .balign 2
        .word   0
