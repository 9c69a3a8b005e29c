| sp-s2.sp1: the corpus set's system ROM. It starts the machine, checks itself and the sound
| ROM, shows the cartridge's name and hands over through the cartridge's user entry. The
| cartridge then calls it through the call table at 0xC00402 and through TRAP #1.
        .include "hardware.inc"
        .include "system.inc"
        .equ    HANDOVER_VBLANKS, 40
        .equ    SYSTEM_BACKDROP, 0x0135
        .equ    BOOT_MAGIC, 0x4B564153  | 'KVAS'
        .equ    SERVICE_COUNT, 4

        .text
        .long   WORK_RAM_TOP            | 0: stack
        .long   reset                   | 1: reset
        .long   exc_bus                 | 2
        .long   exc_address             | 3
        .long   exc_illegal             | 4
        .long   exc_zero_divide         | 5
        .long   exc_chk                 | 6
        .long   exc_trapv               | 7
        .long   exc_privilege           | 8
        .long   exc_trace               | 9
        .long   exc_line_a              | 10
        .long   exc_line_f              | 11
        .rept   12
        .long   exc_other               | 12-23
        .endr
        .long   spurious                | 24
        .long   sys_vblank              | 25: level 1
        .long   sys_timer               | 26: level 2
        .long   level3                  | 27: level 3, pending after every reset
        .rept   4
        .long   exc_other               | 28-31
        .endr

| The system never takes a trap while its own vectors are in use, so vectors 32-63 hold
| code: the exception stubs and the small handlers.
exc_bus:        moveq   #2,d7
                bra.s   exc_common
exc_address:    moveq   #3,d7
                bra.s   exc_common
exc_illegal:    moveq   #4,d7
                bra.s   exc_common
exc_zero_divide: moveq  #5,d7
                bra.s   exc_common
exc_chk:        moveq   #6,d7
                bra.s   exc_common
exc_trapv:      moveq   #7,d7
                bra.s   exc_common
exc_privilege:  moveq   #8,d7
                bra.s   exc_common
exc_trace:      moveq   #9,d7
                bra.s   exc_common
exc_line_a:     moveq   #10,d7
                bra.s   exc_common
exc_line_f:     moveq   #11,d7
                bra.s   exc_common
exc_other:      moveq   #0,d7
exc_common:
        move.w  #0x2700,sr
        move.l  2(sp),d6                | the PC of a short frame
        cmpi.w  #3,d7
        bhi.s   1f
        move.l  10(sp),d6               | bus and address errors stack 8 more bytes first
1:      jmp     (show_error).l
spurious:
        rte
level3:
        move.w  #1,LSPC_ACK
        rte
sys_timer:
        move.w  #2,LSPC_ACK
        rte
| a0 start, d1 words: d0.w the sum, each word added and the total rotated left.
sys_checksum:
        moveq   #0,d0
        bra.s   2f
1:      add.w   (a0)+,d0
        rol.w   #1,d0
2:      dbra    d1,1b
        rts

        .org    0x100
copyright:
        .ascii  "KELVANE CORPUS SYSTEM ROM V1.00 "
        .ascii  "(C) THE KELVANE PROJECT         "
        .balign 2
| CRC-16 (polynomial 0x1021) of each nibble.
crc_nibbles:
        .word   0x0000, 0x1021, 0x2042, 0x3063, 0x4084, 0x50A5, 0x60C6, 0x70E7
        .word   0x8108, 0x9129, 0xA14A, 0xB16B, 0xC18C, 0xD1AD, 0xE1CE, 0xF1EF
hex_digits:
        .ascii  "0123456789ABCDEF"
| Colours the system's screens use: palette, colour, word; ended by -1.
system_colours:
        .word   1, 3, 0x7FFF            | white text
        .word   1, 2, 0x8000            | black shadow
        .word   2, 3, 0x0FF0            | yellow
        .word   2, 2, 0x8000
        .word   3, 3, 0x00F0            | green
        .word   3, 2, 0x8000
        .word   4, 3, 0x0F00            | red
        .word   4, 2, 0x8000
        .word   -1
| Error messages by vector; 12 is an error taken through a cartridge vector.
error_messages:
        .long   msg_unknown, msg_unknown, msg_bus, msg_address, msg_illegal, msg_zero
        .long   msg_chk, msg_trapv, msg_privilege, msg_trace, msg_line_a, msg_line_f
        .long   msg_cartridge
msg_unknown:    .asciz  "UNEXPECTED EXCEPTION"
msg_bus:        .asciz  "BUS ERROR"
msg_address:    .asciz  "ADDRESS ERROR"
msg_illegal:    .asciz  "ILLEGAL INSTRUCTION"
msg_zero:       .asciz  "ZERO DIVIDE"
msg_chk:        .asciz  "CHK"
msg_trapv:      .asciz  "TRAPV"
msg_privilege:  .asciz  "PRIVILEGE VIOLATION"
msg_trace:      .asciz  "TRACE"
msg_line_a:     .asciz  "LINE 1010"
msg_line_f:     .asciz  "LINE 1111"
msg_cartridge:  .asciz  "CARTRIDGE EXCEPTION"
        .balign 2
boot_texts:
        text    4, 3, 2, "KELVANE CORPUS SYSTEM ROM"
        text    4, 5, 1, "ROM CRC"
        text    4, 6, 1, "SOUND"
        text    4, 7, 1, "BOOTS"
        text    4, 9, 1, "CARTRIDGE"
        .word   0
starting_text:
        text    4, 11, 3, "STARTING"
        .word   0
no_cart_text:
        text    14, 9, 4, "NONE"
        .word   0
error_texts:
        text    4, 3, 4, "SYSTEM ERROR"
        text    4, 7, 1, "VECTOR"
        text    4, 8, 1, "PC"
        text    4, 12, 1, "THE WATCHDOG RESTARTS"
        .word   0
        .equ    ROM_CRC_POS, FIX_MAP+14*32+5+2
        .equ    SOUND_POS, FIX_MAP+14*32+6+2
        .equ    BOOTS_POS, FIX_MAP+14*32+7+2
        .equ    NAME_POS, FIX_MAP+14*32+9+2
        .equ    MESSAGE_POS, FIX_MAP+4*32+5+2
        .equ    VECTOR_POS, FIX_MAP+11*32+7+2
        .equ    ERROR_PC_POS, FIX_MAP+11*32+8+2

| The call table: cartridges call these addresses, never the routines behind them.
        .org    0x400
        .word   0x0100                  | call table version
        jmp     (sys_error).l           | 0xC00402
        jmp     (fix_clear).l           | 0xC00408
        jmp     (fix_text).l            | 0xC0040E
        jmp     (fix_list).l            | 0xC00414
        jmp     (fix_hex).l             | 0xC0041A
        jmp     (sys_frame_io).l        | 0xC00420
        jmp     (sys_random).l          | 0xC00426
        jmp     (sys_checksum).l        | 0xC0042C
        jmp     (sys_sound).l           | 0xC00432
        jmp     (sys_service).l         | 0xC00438
        jmp     (sys_print_inline).l    | 0xC0043E
        jmp     (sys_user_return).l     | 0xC00444
        jmp     (sys_crc16).l           | 0xC0044A

        .org    0x500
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
        cmpi.l  #BOOT_MAGIC,SYS_MAGIC
        beq.s   1f
        move.l  #BOOT_MAGIC,SYS_MAGIC
        clr.w   SYS_BOOTS
1:      addq.w  #1,SYS_BOOTS
        lea     SYS_VBLANKS,a0
        move.w  #(0x100-6)/2-1,d1
2:      clr.w   (a0)+
        dbra    d1,2b
        move.l  #0x2545F491,SYS_RNG
        move.l  #boot_vblank,SYS_VBL_VECTOR

        bsr     system_palettes
        bsr     hide_sprites
        bsr     fix_clear
        move.w  #0x2000,sr

| The start-up steps, one per vblank, through a table of word offsets.
boot_loop:
        tst.b   SYS_FLAG
        beq.s   boot_loop
        clr.b   SYS_FLAG
        lea     boot_steps(pc),a0
        move.w  SYS_STATE,d0
        add.w   d0,d0
        move.w  (a0,d0.w),d0
        jsr     (a0,d0.w)
        bra.s   boot_loop

boot_steps:
        .word   boot_show-boot_steps, boot_check-boot_steps, boot_sound-boot_steps
        .word   boot_cart-boot_steps, boot_wait-boot_steps, boot_halt-boot_steps

boot_show:
        lea     boot_texts(pc),a1
        bsr     fix_list
        move.w  #BOOTS_POS,d0
        move.w  SYS_BOOTS,d1
        move.w  #0x1000,d2
        moveq   #4,d3
        bsr     fix_hex
        addq.w  #1,SYS_STATE
        rts

| CRC of the first 4 KB of this ROM, then a question to the system sound ROM, which
| answers with the complement.
boot_check:
        lea     0xC00000,a0
        move.l  #0x1000,d1
        bsr     sys_crc16
        move.w  d0,SYS_ROM_CRC
        move.w  d0,d1
        move.w  #ROM_CRC_POS,d0
        move.w  #0x1000,d2
        moveq   #4,d3
        bsr     fix_hex
        move.b  #0x3C,SOUND_PORT
        addq.w  #1,SYS_STATE
        rts

boot_sound:
        cmpi.w  #8,SYS_VBLANKS
        blo.s   1f
        move.b  SOUND_PORT,d1
        move.b  d1,SYS_SOUND_REPLY
        move.w  #SOUND_POS,d0
        move.w  #0x1000,d2
        moveq   #2,d3
        bsr     fix_hex
        addq.w  #1,SYS_STATE
1:      rts

| The cartridge header: "NEO-GEO", then its settings table, whose first 16 bytes name it.
boot_cart:
        cmpi.l  #0x4E454F2D,0x100       | "NEO-"
        bne.s   1f
        cmpi.l  #0x47454F00,0x104       | "GEO\0"
        bne.s   1f
        movea.l CART_SETTINGS,a1
        lea     LSPC,a0
        move.w  #32,4(a0)
        move.w  #NAME_POS,(a0)
        moveq   #15,d3
2:      moveq   #0,d1
        move.b  (a1)+,d1
        ori.w   #0x3000,d1
        move.w  d1,2(a0)
        dbra    d3,2b
        lea     starting_text(pc),a1
        bsr     fix_list
        addq.w  #1,SYS_STATE
        rts
1:      lea     no_cart_text(pc),a1
        bsr     fix_list
        move.w  #5,SYS_STATE
        rts

boot_wait:
        cmpi.w  #HANDOVER_VBLANKS,SYS_VBLANKS
        blo.s   boot_halt
        | Hand-over: the cartridge's vectors, S ROM and M1 ROM, then its user entry, first
        | to set itself up (request 0), then to run (request 2).
        move.w  #0x2700,sr
        move.b  d0,VECTORS_CART
        move.b  d0,ROMS_CART
        clr.b   SYS_USER_REQUEST
        jmp     (CART_USER).l
boot_halt:
        rts

sys_user_return:
        move.w  #0x2700,sr
        lea     WORK_RAM_TOP,sp
        move.b  #2,SYS_USER_REQUEST
        jmp     (CART_USER).l

sys_vblank:
        move.w  #4,LSPC_ACK
        movem.l d0-d1/a0-a1,-(sp)
        addq.w  #1,SYS_VBLANKS
        movea.l SYS_VBL_VECTOR,a0
        jsr     (a0)
        movem.l (sp)+,d0-d1/a0-a1
        rte
boot_vblank:
        move.b  d0,WATCHDOG
        st      SYS_FLAG
        rts
| After an error nothing kicks the watchdog, which restarts the machine; the title blinks.
error_vblank:
        move.w  SYS_VBLANKS,d0
        move.w  #0x0F00,d1
        btst    #3,d0
        beq.s   1f
        move.w  #0x0500,d1
1:      move.w  d1,PALETTE+(4*16+3)*2
        rts

| A cartridge's exception vector: the frame is a short one.
sys_error:
        move.w  #0x2700,sr
        move.l  2(sp),d6
        moveq   #12,d7
| d7 vector, d6 PC.
show_error:
        lea     WORK_RAM_TOP,sp
        move.w  d7,SYS_ERROR_VECTOR
        move.l  d6,SYS_ERROR_PC
        move.l  #error_vblank,SYS_VBL_VECTOR
        lea     LSPC,a5
        move.w  #0,6(a5)                | the cartridge's timer off
        move.b  d0,VECTORS_SYSTEM
        move.b  d0,ROMS_SYSTEM
        move.b  d0,PALETTE_BANK0
        bsr     system_palettes
        bsr     hide_sprites
        bsr     fix_clear
        lea     error_texts(pc),a1
        bsr     fix_list
        move.w  d7,d0
        cmpi.w  #12,d0
        bls.s   1f
        moveq   #12,d0
1:      lea     error_messages(pc),a0
        lsl.w   #2,d0
        movea.l (a0,d0.w),a1
        move.w  #MESSAGE_POS,d0
        move.w  #0x1000,d2
        bsr     fix_text
        move.w  #VECTOR_POS,d0
        move.w  d7,d1
        move.w  #0x1000,d2
        moveq   #2,d3
        bsr     fix_hex
        move.w  #ERROR_PC_POS,d0
        move.l  d6,d1
        move.w  #0x1000,d2
        moveq   #6,d3
        bsr     fix_hex
        move.w  #0x2000,sr
2:      bra.s   2b

| Bank 0 black, the system's text colours, the backdrop.
system_palettes:
        lea     PALETTE,a0
        move.w  #4095,d1
1:      move.w  #0x8000,(a0)+
        dbra    d1,1b
        lea     system_colours(pc),a1
2:      move.w  (a1)+,d0
        bmi.s   3f
        lsl.w   #4,d0
        add.w   (a1)+,d0
        add.w   d0,d0
        lea     PALETTE,a0
        move.w  (a1)+,(a0,d0.w)
        bra.s   2b
3:      move.w  #SYSTEM_BACKDROP,BACKDROP
        rts

hide_sprites:
        lea     LSPC,a0
        move.w  #1,4(a0)
        move.w  #SCB3,(a0)
        move.w  #511,d1
1:      move.w  #0,2(a0)
        dbra    d1,1b
        rts

fix_clear:
        lea     LSPC,a0
        move.w  #1,4(a0)
        move.w  #FIX_MAP,(a0)
        move.w  #0x0020,d0
        move.w  #40*32-1,d1
1:      move.w  d0,2(a0)
        dbra    d1,1b
        rts

fix_text:
        lea     LSPC,a0
        move.w  #32,4(a0)               | one column right per character
        move.w  d0,(a0)
1:      moveq   #0,d1
        move.b  (a1)+,d1
        beq.s   2f
        or.w    d2,d1
        move.w  d1,2(a0)
        bra.s   1b
2:      rts

fix_list:
1:      move.w  (a1)+,d0
        beq.s   2f
        move.w  (a1)+,d2
        bsr.s   fix_text
        move.l  a1,d0
        addq.l  #1,d0
        andi.w  #0xFFFE,d0
        movea.l d0,a1
        bra.s   1b
2:      rts

fix_hex:
        lea     LSPC,a0
        move.w  #32,4(a0)
        move.w  d0,(a0)
        move.w  d3,d0
        lsl.w   #2,d0
        ror.l   d0,d1                   | the first digit to show now leads
        subq.w  #1,d3
        lea     hex_digits(pc),a1
1:      rol.l   #4,d1
        moveq   #15,d0
        and.w   d1,d0
        move.b  (a1,d0.w),d0
        or.w    d2,d0
        move.w  d0,2(a0)
        dbra    d3,1b
        rts

| Inputs of this frame: held and newly pressed, active high. Coins and the service button
| add credits; start takes one while the cartridge accepts a start.
sys_frame_io:
        lea     SYS_P1,a0
        move.b  P1_INPUT,d0
        bsr     input_byte
        move.b  P2_INPUT,d0
        bsr     input_byte
        move.b  SYSTEM_INPUT,d0
        ori.b   #0xF0,d0
        bsr     input_byte
        move.b  STATUS_INPUT,d0
        ori.b   #0xF8,d0
        btst    #7,TEST_INPUT
        bne.s   1f
        bclr    #4,d0                   | test button held
1:      bsr     input_byte
        btst    #0,SYS_COINS_EDGE
        beq.s   2f
        bsr     coin_in
2:      btst    #1,SYS_COINS_EDGE
        beq.s   3f
        bsr     coin_in
3:      btst    #2,SYS_COINS_EDGE
        beq.s   4f
        bsr     add_credit              | service: a credit without a coin
4:      btst    #0,SYS_BUTTONS_EDGE
        beq.s   5f
        tst.b   SYS_START_OK
        beq.s   5f
        tst.b   SYS_CREDITS
        beq.s   5f
        subq.b  #1,SYS_CREDITS
        clr.b   SYS_START_OK
        jsr     (CART_PLAYER_START).l
5:      rts

| d0: an active-low input byte; a0 its two bytes, held then newly pressed.
input_byte:
        not.b   d0
        move.b  (a0),d1
        move.b  d0,(a0)+
        not.b   d1
        and.b   d0,d1
        move.b  d1,(a0)+
        rts

coin_in:
        tst.b   SYS_ATTRACT
        beq.s   1f
        jsr     (CART_DEMO_END).l
1:      jsr     (CART_COIN_SOUND).l
add_credit:
        cmpi.b  #9,SYS_CREDITS
        bhs.s   1f
        addq.b  #1,SYS_CREDITS
1:      rts

| xorshift32.
sys_random:
        move.l  d1,-(sp)
        move.l  SYS_RNG,d0
        move.l  d0,d1
        lsl.l   #8,d1
        lsl.l   #5,d1
        eor.l   d1,d0
        move.l  d0,d1
        swap    d1
        andi.l  #0xFFFF,d1
        lsr.w   #1,d1
        eor.l   d1,d0
        move.l  d0,d1
        lsl.l   #5,d1
        eor.l   d1,d0
        move.l  d0,SYS_RNG
        move.l  (sp)+,d1
        rts

sys_sound:
        move.b  d0,SOUND_PORT
        move.b  d0,SYS_SOUND_LAST
        rts

| a0 start, d1 bytes: d0.w the CRC, a nibble at a time.
sys_crc16:
        movem.l d2-d3/a1,-(sp)
        lea     crc_nibbles(pc),a1
        moveq   #-1,d0
        bra.s   3f
1:      move.b  (a0)+,d2
        move.b  d2,d3
        lsr.b   #4,d3
        bsr.s   crc_nibble
        move.b  d2,d3
        bsr.s   crc_nibble
3:      subq.l  #1,d1
        bcc     1b
        movem.l (sp)+,d2-d3/a1
        rts
| d3: the next nibble (low 4 bits) into the CRC in d0.
crc_nibble:
        rol.w   #4,d0
        eor.b   d0,d3                   | the old top nibble is now d0's low nibble
        andi.w  #15,d3
        andi.w  #0xFFF0,d0
        add.w   d3,d3
        move.w  (a1,d3.w),d3
        eor.w   d3,d0
        rts

| The text follows the caller's JSR: position, palette bits, zero-ended text; the caller
| goes on at the next even address after it.
sys_print_inline:
        movea.l (sp)+,a1
        move.w  (a1)+,d0
        move.w  (a1)+,d2
        bsr     fix_text
        move.l  a1,d0
        addq.l  #1,d0
        andi.w  #0xFFFE,d0
        movea.l d0,a1
        jmp     (a1)

| TRAP #1: d0 service; the others carry its arguments; d0 comes back with its result.
sys_service:
        movem.l d1-d3/a0-a1,-(sp)
        addq.w  #1,SYS_SERVICES
        cmpi.w  #SERVICE_COUNT,d0
        bhs.s   1f
        bsr.s   2f
1:      movem.l (sp)+,d1-d3/a0-a1
        rte
2:      add.w   d0,d0
        add.w   d0,d0
        move.l  service_table(pc,d0.w),-(sp)
        rts
service_table:
        .long   svc_version, svc_memtest, svc_fill, svc_copy

svc_version:
        move.w  #0x0100,d0
        rts

| Each word gets two patterns and its old value back; d0 counts the words that failed.
svc_memtest:
        moveq   #0,d0
        bra.s   4f
1:      move.w  (a0),d2
        move.w  #0x5555,(a0)
        cmpi.w  #0x5555,(a0)
        beq.s   2f
        addq.w  #1,d0
2:      move.w  #0xAAAA,(a0)
        cmpi.w  #0xAAAA,(a0)
        beq.s   3f
        addq.w  #1,d0
3:      move.w  d2,(a0)+
4:      dbra    d1,1b
        rts

svc_fill:
        bra.s   2f
1:      move.w  d2,(a0)+
2:      dbra    d1,1b
        rts

svc_copy:
        bra.s   2f
1:      move.w  (a0)+,(a1)+
2:      dbra    d1,1b
        rts
