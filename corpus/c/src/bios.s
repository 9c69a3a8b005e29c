| sp-s2.sp1 of the compiled-C corpus set: a small system ROM in the manner of the
| real ones. It starts the machine, shows its screen, then hands the cartridge its
| requests through the header entry at 0x122 (initialise, eye catcher, run) and
| serves it through the call table at 0xC00402: vblank while the system owns it,
| inputs, coins and credits, starting a game, clearing the layers and writing
| message lists to the fix layer.
        .include "system.inc"
        .equ    BOOT_VBLANKS, 20
        .equ    SYSTEM_BACKDROP, 0x0113

        .text
        .long   WORK_RAM_TOP            | 0: stack
        .long   0xC00402                | 1: reset, through the call table
        .rept   22
        .long   exception               | 2-23: errors
        .endr
        .long   spurious                | 24
        .long   sys_int1                | 25: level 1, vblank
        .long   sys_int2                | 26: level 2, timer
        .long   level3                  | 27: level 3, pending after every reset
        .rept   36
        .long   exception               | 28-63: traps and the rest
        .endr

        .org    0x100
        .ascii  "CORPUS SYSTEM 1.0"     | version text, read by nobody
        .balign 2

| The call table. Entries without a service here return at once.
        .org    0x402
call_table:
        jmp     (reset).l               | C00402
        .rept   8
        jmp     (no_service).l          | C00408-C00432
        .endr
        jmp     (sys_int1).l            | C00438 SYSTEM_INT1
        jmp     (sys_int2).l            | C0043E SYSTEM_INT2
        jmp     (system_return).l       | C00444 SYSTEM_RETURN
        jmp     (system_io).l           | C0044A SYSTEM_IO
        jmp     (credit_check).l        | C00450 CREDIT_CHECK
        jmp     (credit_down).l         | C00456 CREDIT_DOWN
        .rept   17
        jmp     (no_service).l          | C0045C-C004BC: calendar, cards and the rest
        .endr
        jmp     (fix_clear).l           | C004C2 FIX_CLEAR
        jmp     (lsp_1st).l             | C004C8 LSP_1ST
        jmp     (mess_out).l            | C004CE MESS_OUT
        jmp     (no_service).l          | C004D4 CONTROLLER_SETUP
call_table_end:
        .if     call_table_end - call_table - (0x4DA - 0x402)
        .error  "call table out of place"
        .endif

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

        | Work RAM survives a watchdog reset: keep the start count, clear the rest.
        move.w  BIOS_STARTS,d2
        lea     0x10FD80,a0
        move.w  #(0x110000-0x10FD80)/4-1,d1
1:      clr.l   (a0)+
        dbra    d1,1b
        addq.w  #1,d2
        move.w  d2,BIOS_STARTS
        move.l  #BIOS_MESS_BUFFER,BIOS_MESS_POINT

        lea     PALETTE,a0
        move.w  #4095,d1
2:      move.w  #0x8000,(a0)+
        dbra    d1,2b
        move.w  #0x7FFF,PALETTE+(16+3)*2 | the system font draws in colour 3
        move.w  #SYSTEM_BACKDROP,BACKDROP
        bsr     fix_clear
        bsr     lsp_1st
        lea     boot_text(pc),a0
        bsr     mess_list
        move.w  #0x2000,sr
3:      cmpi.w  #BOOT_VBLANKS,BIOS_VBLANKS
        blo.s   3b

        move.w  #0x2700,sr
        cmpi.l  #0x4E454F2D,0x100       | "NEO-" of the cartridge header
        bne     no_cart
        bsr     fix_clear
        move.w  #0x8000,BACKDROP
        move.b  d0,VECTORS_CART
        move.b  d0,ROMS_CART
        clr.b   BIOS_USER_REQUEST       | initialise
        bsr.s   call_user
        move.b  #1,BIOS_USER_REQUEST    | eye catcher, with the vblank counted here
        move.w  #0x2000,sr
        bsr.s   call_user
        move.w  #0x2700,sr
        bsr     fix_clear
4:      move.b  #2,BIOS_USER_REQUEST    | run: the game's loop does not come back
        move.b  #1,BIOS_USER_MODE
        bsr.s   call_user
        bra.s   4b

| Enters the cartridge at its USER entry; SYSTEM_RETURN comes back here, to our caller.
call_user:
        move.l  (sp)+,BIOS_RETURN_PC
        move.l  sp,BIOS_SAVED_SP
        jmp     CART_USER

system_return:
        movea.l BIOS_SAVED_SP,sp
        movea.l BIOS_RETURN_PC,a0
        jmp     (a0)

no_cart:
        lea     no_cart_text(pc),a0
        bsr     mess_list
        move.w  #0x2000,sr
5:      bra.s   5b                      | the vblank keeps kicking the watchdog

sys_int1:
        move.w  #4,LSPC_ACK
        move.b  d0,WATCHDOG
        addq.w  #1,BIOS_VBLANKS
        rte
sys_int2:
        move.w  #2,LSPC_ACK
        rte
level3:
        move.w  #1,LSPC_ACK
        rte
spurious:
        rte
no_service:
        rts

| Any error: say so and stop kicking the watchdog, which then restarts the machine.
exception:
        move.w  #0x2700,sr
        lea     WORK_RAM_TOP,sp
        move.b  d0,VECTORS_SYSTEM
        move.b  d0,ROMS_SYSTEM
        lea     error_text(pc),a0
        bsr     mess_list
6:      bra.s   6b

| Once a frame, from the cartridge's vblank: the players' buttons, start and select,
| coins (a credit each, the cartridge's coin sound, and the end of its demo), and a
| start button with credits left starts a game through the cartridge's PLAYER_START.
| The cartridge's entries may use d0-d1/a0-a1, as the system's do.
system_io:
        movem.l d2-d3/a2,-(sp)
        lea     P1_INPUT,a0
        lea     BIOS_P1CURRENT,a1
        bsr     read_player
        lea     P2_INPUT,a0
        lea     BIOS_P2CURRENT,a1
        bsr     read_player

        move.b  SYSTEM_INPUT,d0
        not.b   d0
        andi.b  #0x0F,d0
        move.b  BIOS_STATCURNT,d1
        move.b  d0,BIOS_STATCURNT
        not.b   d1
        and.b   d1,d0
        move.b  d0,BIOS_STATCHANGE

        move.b  STATUS_INPUT,d2
        not.b   d2
        andi.b  #3,d2
        move.b  BIOS_COIN_PREV,d3
        move.b  d2,BIOS_COIN_PREV
        not.b   d3
        and.b   d3,d2                   | coin slots newly closed
1:      lsr.b   #1,d2
        bcc.s   2f
        move.b  BIOS_CREDITS,d1
        cmpi.b  #0x99,d1
        beq.s   2f
        moveq   #1,d0
        move.w  #0,ccr                  | clear X for the BCD add
        abcd    d0,d1
        move.b  d1,BIOS_CREDITS
        jsr     CART_COIN_SOUND
        cmpi.b  #1,BIOS_USER_MODE
        bne.s   2f
        jsr     CART_DEMO_END
2:      tst.b   d2
        bne.s   1b

        cmpi.b  #1,BIOS_USER_MODE
        bne.s   4f
        tst.b   BIOS_CREDITS
        beq.s   4f
        move.b  BIOS_STATCHANGE,d2
        moveq   #1,d3
        btst    #0,d2
        bne.s   3f
        moveq   #2,d3
        btst    #2,d2
        beq.s   4f
3:      bsr.s   credit_down
        move.b  d3,BIOS_START_FLAG
        move.b  #2,BIOS_USER_MODE
        jsr     CART_PLAYER_START
4:      movem.l (sp)+,d2-d3/a2
        rts

| a0: an input port; a1: the player's block in the system variables.
read_player:
        move.b  (a0),d0
        not.b   d0                      | held
        move.b  (a1),d1
        move.b  d0,(a1)+
        not.b   d1
        and.b   d0,d1                   | newly pressed
        move.b  d1,(a1)+
        beq.s   1f
        move.b  #16,1(a1)               | first repeat after 16 frames
        bra.s   2f
1:      tst.b   d0
        beq.s   2f
        subq.b  #1,1(a1)
        bne.s   2f
        move.b  #4,1(a1)
        move.b  d0,d1
2:      move.b  d1,(a1)
        rts

| d0: the credits (BCD).
credit_check:
        moveq   #0,d0
        move.b  BIOS_CREDITS,d0
        rts

| Takes one credit when there is one; d0: the credits left (BCD).
credit_down:
        moveq   #0,d0
        move.b  BIOS_CREDITS,d0
        beq.s   1f
        moveq   #1,d1
        move.w  #0,ccr
        sbcd    d1,d0
        move.b  d0,BIOS_CREDITS
1:      rts

fix_clear:
        lea     LSPC,a0
        move.w  #FIX_MAP,(a0)
        move.w  #1,4(a0)
        move.w  #0x0020,d0
        move.w  #40*32-1,d1
1:      move.w  d0,2(a0)
        dbra    d1,1b
        rts

| Every sprite to height 0.
lsp_1st:
        lea     LSPC,a0
        move.w  #SCB3,(a0)
        move.w  #1,4(a0)
        moveq   #0,d0
        move.w  #511,d1
1:      move.w  d0,2(a0)
        dbra    d1,1b
        rts

| Writes the message lists queued from BIOS_MESS_BUFFER up to BIOS_MESS_POINT.
mess_out:
        move.l  a2,-(sp)
        lea     BIOS_MESS_BUFFER,a2
1:      cmpa.l  BIOS_MESS_POINT,a2
        bhs.s   2f
        movea.l (a2)+,a0
        bsr.s   mess_list
        bra.s   1b
2:      move.l  #BIOS_MESS_BUFFER,BIOS_MESS_POINT
        movea.l (sp)+,a2
        rts

| a0: a message list, a command word and its operands at a time (system.inc).
mess_list:
        move.l  d2,-(sp)
        lea     LSPC,a1
        moveq   #0,d2
        move.w  #32,4(a1)
mess_next:
        move.w  (a0)+,d0
        cmpi.w  #MESS_FILL,d0
        bhi.s   mess_end                | not a command: the list ends
        add.w   d0,d0
        move.w  mess_commands(pc,d0.w),d0
        jmp     mess_commands(pc,d0.w)
mess_commands:
        .word   mess_end-mess_commands
        .word   mess_attr-mess_commands
        .word   mess_addr-mess_commands
        .word   mess_step-mess_commands
        .word   mess_text-mess_commands
        .word   mess_fill-mess_commands
mess_end:
        move.l  (sp)+,d2
        rts
mess_attr:
        move.w  (a0)+,d2
        bra.s   mess_next
mess_addr:
        move.w  (a0)+,(a1)
        bra.s   mess_next
mess_step:
        move.w  (a0)+,4(a1)
        bra.s   mess_next
mess_text:
        moveq   #0,d0
        move.b  (a0)+,d0
        beq.s   1f
        or.w    d2,d0
        move.w  d0,2(a1)
        bra.s   mess_text
1:      move.l  a0,d0
        addq.l  #1,d0
        andi.w  #0xFFFE,d0
        movea.l d0,a0
        bra.s   mess_next
mess_fill:
        move.w  (a0)+,d1
        move.w  (a0)+,d0
        or.w    d2,d0
        bra.s   2f
1:      move.w  d0,2(a1)
2:      dbra    d1,1b
        bra.s   mess_next

        .macro  text c, v, str
        .word   MESS_ADDR, FIX_MAP + (\c) * 32 + (\v) + 2, MESS_TEXT
        .asciz  "\str"
        .balign 2
        .endm
boot_text:
        .word   MESS_ATTR, 0x1000
        text    4, 3, "KELVANE CORPUS SYSTEM"
        .word   MESS_ADDR, FIX_MAP + 4 * 32 + 5 + 2, MESS_FILL, 21, 0x5F
        text    4, 8, "COMPILED C SET"
        .word   MESS_END
no_cart_text:
        .word   MESS_ATTR, 0x1000
        text    4, 11, "NO CARTRIDGE"
        .word   MESS_END
error_text:
        .word   MESS_ATTR, 0x1000
        text    4, 13, "SYSTEM ERROR"
        .word   MESS_END
