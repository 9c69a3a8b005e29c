| Start-up code of the compiled-C cartridge: the vector table, the header with the
| entries the system ROM calls, and the glue between the interrupts and the C code.
        .include "system.inc"

        .section .vectors,"ax"
        .long   WORK_RAM_TOP            | 0: stack
        .long   0xC00402                | 1: reset goes to the system ROM
        .rept   22
        .long   crash                   | 2-23: errors
        .endr
        .long   spurious                | 24
        .long   vblank                  | 25: level 1
        .long   timer                   | 26: level 2
        .long   level3                  | 27: level 3
        .rept   36
        .long   crash                   | 28-63
        .endr

        .org    0x100
        .ascii  "NEO-GEO"               | the system ROM looks for this before handing over
        .byte   0
        .word   0x0C07                  | 0x108: game number
        .long   0x00100000              | 0x10A: program size
        .long   0x0010F000              | 0x10E: backup RAM the game keeps
        .word   0x0040                  | 0x112: its size
        .byte   2                       | 0x114: eye catcher drawn by the game
        .byte   0                       | 0x115: eye catcher sprite bank
        .long   soft_dip, soft_dip, soft_dip | 0x116: settings menus, by region
        .org    0x122
        jmp     (user_entry).l          | the system ROM's requests
        jmp     (player_start).l        | 0x128: a start button with credits
        jmp     (demo_end).l            | 0x12E: a coin during the demo
        jmp     (coin_sound).l          | 0x134: a coin
        .org    0x182
        .long   security_code
        .org    0x200

        .text
| Request 0 comes first: set up the C program's data before any C runs. Requests that
| come back return to the system ROM through SYSTEM_RETURN.
user_entry:
        tst.b   BIOS_USER_REQUEST
        bne.s   2f
        lea     _data_load,a0
        lea     _data_start,a1
        move.l  #_data_end,d0
        sub.l   a1,d0
        lsr.l   #1,d0
        bra.s   1f
0:      move.w  (a0)+,(a1)+
1:      dbra    d0,0b
        lea     _bss_start,a1
        move.l  #_bss_end,d0
        sub.l   a1,d0
        lsr.l   #1,d0
        bra.s   4f
3:      clr.w   (a1)+
4:      dbra    d0,3b
2:      jsr     user
        jmp     SYSTEM_RETURN

| The vblank belongs to the system ROM until the game sets bit 7 of BIOS_SYSTEM_MODE.
vblank:
        btst    #7,BIOS_SYSTEM_MODE
        bne.s   1f
        jmp     SYSTEM_INT1
1:      jmp     vblank_isr              | a C interrupt handler

timer:
        btst    #7,BIOS_SYSTEM_MODE
        bne.s   1f
        jmp     SYSTEM_INT2
1:      move.w  #2,LSPC_ACK
        rte

level3:
        move.w  #1,LSPC_ACK
        rte

spurious:
        rte

| An error: the C code shows it and stops kicking the watchdog.
crash:
        move.w  #0x2700,sr
        lea     WORK_RAM_TOP,sp
        jmp     crash_screen

        .section .rodata
soft_dip:
        .ascii  "CORPUS BLASTER  "      | name, then settings the system ROM would offer
        .word   0xFFFF, 0xFFFF
        .byte   0x02, 0x03, 0x00, 0x00
        .ascii  "LIVES       "
        .ascii  "DIFFICULTY  "
        .balign 2
security_code:                          | checked by a real system ROM, not by this one
        .word   0x4B56, 0x434F, 0x5250, 0x5553, 0x1994, 0x0001
