| 913-p1.p1: the demo cartridge program. One screen shows each part of the machine working;
| demo/README.md lists what is where and which frames show what.
        .include "hardware.inc"

| Cartridge work RAM (the markers that demo/demo.h names).
        .equ    FRAME, 0x100000         | word: vblanks since the cartridge started
        .equ    VBLANK_FLAG, 0x100002   | byte: set by the vblank handler
        .equ    RASTER_PTR, 0x100004    | long: next backdrop colour for the timer handler
        .equ    TIMER_COUNT, 0x100008   | word: timer interrupts since the last vblank
        .equ    TIMER_LAST, 0x10000A    | word: timer interrupts in the last whole frame
        .equ    STATUS, 0x100010        | 6 bytes: 0 pending, 1 ok, 2 failed
        .equ    ST_BANK, STATUS+0
        .equ    ST_BACKUP, STATUS+1
        .equ    ST_CALENDAR, STATUS+2
        .equ    ST_SOUND, STATUS+3
        .equ    ST_TIMER, STATUS+4
        .equ    ST_BOOTS, STATUS+5
        .equ    PREV_BUTTONS, 0x100018  | byte: A B C D start as last seen
        .equ    SHIP_X, 0x10001A
        .equ    SHIP_Y, 0x10001C
        .equ    LAST_CMD, 0x10001E      | byte: last sound command sent
        .equ    LAST_REPLY, 0x10001F    | byte: last reply read
        .equ    SOUND_STATE, 0x100020   | byte: 0 waiting for the sound program, 1 idle, 2 reply due
        .equ    ROTATION, 0x100022      | word: colour cycling position 0-14
        .equ    BANK_ERRORS, 0x100024   | word
        .equ    BACKUP_COUNT, 0x100026  | word: backup RAM counter after this start
        .equ    CLOCK, 0x100030         | 6 bytes from the calendar: s m h day weekday|month<<4 year
        .equ    BANK_TEXT, 0x100040     | "BNK0  END0"
        .equ    CLOCK_TEXT, 0x100050    | "YY-MM-DD HH:MM:SS"
        .equ    FRAME_STEPS, 0x100070   | longs: the main loop's handlers, then 0
        .equ    STEP_DISTANCE, 0x100098 | long: main_loop minus the calendar step's address

        .equ    M1_READY, 0x4D          | the sound program's reply once its bank checks passed
        .equ    TIMER_RELOAD, 383       | (383 + 1) * 2 = 768 cycles: one line
        .equ    LSPC_MODE_RUN, 0x07D0   | animation every 8th frame; timer irq, load at vblank, repeat

        .text
        .long   WORK_RAM_TOP
        .long   start
        .rept   22
        .long   exception
        .endr
        .long   spurious
        .long   vblank
        .long   timer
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
        move.w  #0,6(a5)                | timer off while setting up
        move.w  #7,LSPC_ACK
        lea     0x100000,a0
        moveq   #63,d1
1:      clr.l   (a0)+
        dbra    d1,1b
        lea     frame_steps,a0          | the steps live in work RAM, where a mode could swap them
        lea     FRAME_STEPS,a1
5:      move.l  (a0)+,(a1)+
        bne.s   5b
        move.l  #main_loop-calendar_step,STEP_DISTANCE

        move.b  d0,PALETTE_BANK1
        lea     palette_data+1024,a0
        bsr     load_palettes
        move.b  d0,PALETTE_BANK0
        lea     palette_data,a0
        bsr     load_palettes

        move.w  #1,4(a5)
        move.w  #FIX_MAP,(a5)
        move.w  #0x0020,d0
        move.w  #40*32-1,d1
2:      move.w  d0,2(a5)
        dbra    d1,2b
        move.w  #SCB3,(a5)
        moveq   #0,d0
        move.w  #511,d1
3:      move.w  d0,2(a5)
        dbra    d1,3b

        lea     texts,a1
        bsr     print_list
        bsr     setup_sprites
        move.w  #152,SHIP_X
        move.w  #112,SHIP_Y
        bsr     backup_check
        bsr     read_calendar
        move.w  BOOT_COUNT,d1
        move.b  #1,ST_BOOTS
        cmpi.w  #1,d1
        beq.s   4f
        move.b  #2,ST_BOOTS             | the watchdog has reset the machine
4:      move.w  #FIX_MAP+10*32+23+2,d0
        bsr     print_hex4

        move.w  #0,LSPC_TIMER_HIGH
        move.w  #TIMER_RELOAD,LSPC_TIMER_LOW
        move.l  #raster_table,RASTER_PTR
        move.w  #LSPC_MODE_RUN,6(a5)
        move.w  #0x2000,sr

main_loop:
        tst.b   VBLANK_FLAG
        beq.s   main_loop
        clr.b   VBLANK_FLAG
        move.b  d0,WATCHDOG
        lea     LSPC,a5
        lea     FRAME_STEPS,a4          | each step is called through its pointer in work RAM
1:      move.l  (a4)+,d0
        beq.s   main_loop
        movea.l d0,a0
        jsr     (a0)
        bra.s   1b

| The main loop's steps, in order; copied to FRAME_STEPS at start. Steps keep a4.
        .balign 2
frame_steps:
        .long   select_palette_bank, cycle_colours, sound_update, show_inputs, sound_buttons
        .long   move_sprites, check_bank_window, computed_step, show_status, 0

| The calendar step is reached through an address computed at run time, from its distance
| below the main loop kept in work RAM: the demo's one entry that only a run can find.
computed_step:
        lea     main_loop(pc),a0
        suba.l  STEP_DISTANCE,a0
        jmp     (a0)

| The calendar is read again every 64 frames.
calendar_step:
        move.w  FRAME,d0
        andi.w  #63,d0
        beq     read_calendar
        rts

| Interrupts. Level 2 runs once per line and must finish within the line, so it only
| copies the next backdrop colour; the vblank handler rewinds its table.
vblank:
        move.w  #4,LSPC_ACK
        move.l  #raster_table,RASTER_PTR
        move.w  TIMER_COUNT,TIMER_LAST
        clr.w   TIMER_COUNT
        addq.w  #1,FRAME
        st      VBLANK_FLAG
        rte
timer:
        move.w  #2,LSPC_ACK
        move.l  a0,-(sp)
        movea.l RASTER_PTR,a0
        move.w  (a0)+,BACKDROP
        move.l  a0,RASTER_PTR
        movea.l (sp)+,a0
        addq.w  #1,TIMER_COUNT
        rte
level3:
        move.w  #1,LSPC_ACK
        rte
spurious:
        rte
exception:
        move.w  #0x2700,sr
        lea     WORK_RAM_TOP,sp
        lea     LSPC,a5
        lea     error_text,a1
        bsr     print_list
5:      bra.s   5b                      | no more kicks: the watchdog restarts the machine

| a0: 512 colour words for palettes 0-31 of the selected bank.
load_palettes:
        lea     PALETTE,a1
        move.w  #511,d1
1:      move.w  (a0)+,(a1)+
        dbra    d1,1b
        move.w  raster_table,BACKDROP
        rts

| Sprite records: number, shrink/zoom, y/chain/height, x, tile count, then tile and attribute words.
setup_sprites:
        lea     sprite_table,a0
        move.w  #1,4(a5)
1:      move.w  (a0)+,d0
        bmi.s   3f
        move.w  (a0)+,d3
        move.w  (a0)+,d4
        move.w  (a0)+,d5
        move.w  (a0)+,d2
        move.w  d0,d1
        lsl.w   #6,d1
        move.w  d1,(a5)
        subq.w  #1,d2
2:      move.w  (a0)+,2(a5)
        move.w  (a0)+,2(a5)
        dbra    d2,2b
        move.w  d0,d1
        addi.w  #SCB2,d1
        move.w  d1,(a5)
        move.w  d3,2(a5)
        addi.w  #0x200,d1
        move.w  d1,(a5)
        move.w  d4,2(a5)
        addi.w  #0x200,d1
        move.w  d1,(a5)
        move.w  d5,2(a5)
        bra.s   1b
3:      rts

| Palette bank: 0 for cartridge frames 0-127, 1 for 128-255, and so on.
select_palette_bank:
        move.w  FRAME,d0
        moveq   #0,d1
        btst    #7,d0
        bne.s   1f
        move.b  d0,PALETTE_BANK0
        bra.s   2f
1:      move.b  d0,PALETTE_BANK1
        moveq   #1,d1
2:      move.w  #FIX_MAP+10*32+25+2,(a5)
        addi.w  #0x1030,d1
        move.w  d1,2(a5)
        rts

| Strip palette: entry c (1-15) shows rainbow colour (c - 1 + ROTATION) mod 15.
cycle_colours:
        move.w  ROTATION,d0
        addq.w  #1,d0
        cmpi.w  #15,d0
        blo.s   1f
        moveq   #0,d0
1:      move.w  d0,ROTATION
        lea     PALETTE+(21*16+1)*2,a0
        lea     palette_data+(21*16+1)*2,a1
        moveq   #14,d2
2:      move.w  d0,d1
        add.w   d1,d1
        move.w  0(a1,d1.w),(a0)+
        addq.w  #1,d0
        cmpi.w  #15,d0
        blo.s   3f
        moveq   #0,d0
3:      dbra    d2,2b
        rts

| Input blocks: green while pressed, grey while not.
show_inputs:
        move.w  #32,4(a5)
        move.b  P1_INPUT,d0
        not.b   d0
        move.w  #FIX_MAP+4*32+3+2,(a5)
        bsr.s   show_bits8
        move.b  P2_INPUT,d0
        not.b   d0
        move.w  #FIX_MAP+17*32+3+2,(a5)
        bsr.s   show_bits8
        | bits: P1 start, P2 start, P1 select, P2 select, coin 1, coin 2, service, test
        moveq   #0,d0
        move.b  SYSTEM_INPUT,d2
        not.b   d2
        btst    #0,d2
        beq.s   1f
        bset    #0,d0
1:      btst    #2,d2
        beq.s   2f
        bset    #1,d0
2:      btst    #1,d2
        beq.s   3f
        bset    #2,d0
3:      btst    #3,d2
        beq.s   4f
        bset    #3,d0
4:      move.b  STATUS_INPUT,d2
        not.b   d2
        andi.b  #7,d2
        lsl.b   #4,d2
        or.b    d2,d0
        move.b  TEST_INPUT,d2
        bmi.s   5f
        bset    #7,d0
5:      move.w  #128,4(a5)              | one block every fourth column
        move.w  #FIX_MAP+4*32+5+2,(a5)
show_bits8:
        moveq   #7,d2
1:      move.w  #0x307F,d1
        lsr.b   #1,d0
        bcc.s   2f
        move.w  #0x207F,d1
2:      move.w  d1,2(a5)
        dbra    d2,1b
        rts

| A newly pressed A, B, C, D (either player) or P1 start sends sound command 1-5.
sound_buttons:
        move.b  P1_INPUT,d0
        not.b   d0
        move.b  P2_INPUT,d1
        not.b   d1
        or.b    d1,d0
        lsr.b   #4,d0
        move.b  SYSTEM_INPUT,d1
        not.b   d1
        andi.b  #1,d1
        lsl.b   #4,d1
        or.b    d1,d0
        move.b  PREV_BUTTONS,d1
        move.b  d0,PREV_BUTTONS
        not.b   d1
        and.b   d1,d0
        beq.s   3f
        cmpi.b  #1,SOUND_STATE
        bne.s   3f                      | not ready, or a reply is still due
        moveq   #1,d2
1:      lsr.b   #1,d0
        bcs.s   2f
        addq.b  #1,d2
        bra.s   1b
2:      move.b  d2,d0
        bra.s   send_sound
3:      rts

| d0: command byte. Its reply is read one frame later, when the Z80 has surely answered.
send_sound:
        move.b  d0,SOUND_PORT
        move.b  d0,LAST_CMD
        move.b  #2,SOUND_STATE
        rts

sound_update:
        move.b  SOUND_STATE,d0
        bne.s   2f
        move.b  SOUND_PORT,d1           | waiting for the sound program to report ready
        move.b  d1,LAST_REPLY
        cmpi.b  #M1_READY,d1
        bne.s   1f
        move.b  #1,SOUND_STATE
        moveq   #1,d0                   | start-up melody
        bra.s   send_sound
1:      cmpi.w  #60,FRAME
        blo.s   9f
        move.b  #2,ST_SOUND
9:      rts
2:      cmpi.b  #2,d0
        bne.s   9b
        move.b  SOUND_PORT,d1
        move.b  d1,LAST_REPLY
        move.b  #1,SOUND_STATE
        move.b  LAST_CMD,d2
        ori.b   #0x80,d2
        cmp.b   d1,d2
        bne.s   3f
        cmpi.b  #2,ST_SOUND             | a failure stays shown
        beq.s   9b
        move.b  #1,ST_SOUND
        rts
3:      move.b  #2,ST_SOUND
        rts

| Player 1's stick moves the ship one pixel a frame; sprite 9 scrolls right and wraps.
move_sprites:
        move.b  P1_INPUT,d0
        not.b   d0
        move.w  SHIP_X,d1
        move.w  SHIP_Y,d2
        btst    #0,d0
        beq.s   1f
        tst.w   d2
        beq.s   1f
        subq.w  #1,d2
1:      btst    #1,d0
        beq.s   2f
        cmpi.w  #208,d2
        bhs.s   2f
        addq.w  #1,d2
2:      btst    #2,d0
        beq.s   3f
        tst.w   d1
        beq.s   3f
        subq.w  #1,d1
3:      btst    #3,d0
        beq.s   4f
        cmpi.w  #304,d1
        bhs.s   4f
        addq.w  #1,d1
4:      move.w  d1,SHIP_X
        move.w  d2,SHIP_Y
        move.w  #1,4(a5)
        move.w  #496,d3
        sub.w   d2,d3
        andi.w  #0x1FF,d3
        lsl.w   #7,d3
        ori.w   #1,d3
        move.w  #SCB3+6,(a5)
        move.w  d3,2(a5)
        lsl.w   #7,d1
        move.w  #SCB4+6,(a5)
        move.w  d1,2(a5)
        move.w  FRAME,d3
        add.w   d3,d3
        andi.w  #0x1FF,d3
        lsl.w   #7,d3
        move.w  #SCB4+9,(a5)
        move.w  d3,2(a5)
        rts

| Every frame: bank F & 1 into the window, then check its first word, its last page and
| one table word against what that bank holds.
check_bank_window:
        moveq   #0,d0
        move.w  FRAME,d0
        andi.w  #1,d0
        move.b  d0,BANK_SELECT
        move.l  #0x424E4B30,d1          | "BNK0"
        add.l   d0,d1
        cmp.l   0x200000,d1
        bne.s   8f
        move.l  #0x454E4430,d1          | "END0"
        add.l   d0,d1
        cmp.l   0x2F0000,d1
        bne.s   8f
        move.w  FRAME,d2
        andi.w  #0xFF,d2
        move.w  d2,d3
        add.w   d3,d3
        lea     0x200010,a0
        move.w  0(a0,d3.w),d3
        eor.w   d2,d3
        move.w  #0x5A5A,d4
        tst.w   d0
        beq.s   1f
        move.w  #0xA5A5,d4
1:      cmp.w   d4,d3
        bne.s   8f
        move.l  0x200000,BANK_TEXT
        move.w  #0x2020,BANK_TEXT+4
        move.l  0x2F0000,BANK_TEXT+6
        clr.b   BANK_TEXT+10
        cmpi.b  #2,ST_BANK
        beq.s   9f
        tst.w   d0
        beq.s   9f                      | ok once bank 1 has been seen too
        move.b  #1,ST_BANK
9:      rts
8:      move.b  #2,ST_BANK
        addq.w  #1,BANK_ERRORS
        rts

| Backup RAM: count this start in a counter kept behind the write lock, then check the lock.
backup_check:
        move.b  d0,BACKUP_UNLOCK
        cmpi.l  #0x4B56424B,BACKUP_RAM  | "KVBK"
        beq.s   1f
        move.l  #0x4B56424B,BACKUP_RAM
        clr.w   BACKUP_RAM+4
1:      addq.w  #1,BACKUP_RAM+4
        move.w  BACKUP_RAM+4,d1
        move.b  d0,BACKUP_LOCK
        move.w  d1,BACKUP_COUNT
        move.w  d1,d2
        addi.w  #0x100,d2
        move.w  d2,BACKUP_RAM+4         | dropped while locked
        cmp.w   BACKUP_RAM+4,d1
        bne.s   2f
        cmp.w   BACKUP_RAM+0x10004,d1   | backup RAM repeats every 64 KB
        bne.s   2f
        move.b  #1,ST_BACKUP
        rts
2:      move.b  #2,ST_BACKUP
        rts

| Calendar: command 3 loads the time, command 1 shifts it out, seconds first, LSB first.
rtc_command:                            | d0: 4-bit command
        moveq   #3,d2
1:      move.b  d0,d1
        andi.b  #1,d1
        move.b  d1,CALENDAR             | data with the clock low
        ori.b   #2,d1
        move.b  d1,CALENDAR             | rising clock shifts the bit in
        lsr.b   #1,d0
        dbra    d2,1b
        move.b  #4,CALENDAR             | rising strobe takes the command
        move.b  #0,CALENDAR
        rts

read_calendar:
        moveq   #3,d0
        bsr.s   rtc_command
        moveq   #1,d0
        bsr.s   rtc_command
        lea     CLOCK,a0
        moveq   #5,d5
1:      moveq   #0,d6
        moveq   #7,d2
2:      lsr.b   #1,d6
        move.b  STATUS_INPUT,d1
        bpl.s   3f
        ori.b   #0x80,d6
3:      move.b  #0,CALENDAR
        move.b  #2,CALENDAR             | next bit
        dbra    d2,2b
        move.b  d6,(a0)+
        dbra    d5,1b

        | check the fields, then format "YY-MM-DD HH:MM:SS"
        moveq   #0,d7
        lea     CLOCK,a0
        move.b  0(a0),d1
        moveq   #0x60,d2
        bsr     bcd_check
        move.b  1(a0),d1
        bsr     bcd_check
        move.b  2(a0),d1
        moveq   #0x24,d2
        bsr     bcd_check
        move.b  3(a0),d1
        beq.s   4f
        moveq   #0x32,d2
        bsr     bcd_check
        move.b  5(a0),d1
        move.w  #0x100,d2
        bsr     bcd_check
        move.b  4(a0),d1
        move.b  d1,d2
        andi.b  #15,d2
        cmpi.b  #6,d2                   | weekday 0-6
        bhi.s   4f
        lsr.b   #4,d1                   | month 1-12, plain binary
        beq.s   4f
        cmpi.b  #12,d1
        bhi.s   4f
        tst.b   d7
        beq.s   5f
4:      move.b  #2,ST_CALENDAR
        bra.s   6f
5:      move.b  #1,ST_CALENDAR
6:      lea     CLOCK_TEXT,a1
        move.b  5(a0),d1
        bsr.s   put_bcd
        move.b  #0x2D,(a1)+
        move.b  4(a0),d1
        lsr.b   #4,d1
        cmpi.b  #10,d1
        blo.s   7f
        addq.b  #6,d1                   | to BCD
7:      bsr.s   put_bcd
        move.b  #0x2D,(a1)+
        move.b  3(a0),d1
        bsr.s   put_bcd
        move.b  #0x20,(a1)+
        move.b  2(a0),d1
        bsr.s   put_bcd
        move.b  #0x3A,(a1)+
        move.b  1(a0),d1
        bsr.s   put_bcd
        move.b  #0x3A,(a1)+
        move.b  0(a0),d1
        bsr.s   put_bcd
        clr.b   (a1)
        rts

| d1: BCD byte written as two digits at a1.
put_bcd:
        move.b  d1,d0
        lsr.b   #4,d0
        addi.b  #0x30,d0
        move.b  d0,(a1)+
        andi.b  #15,d1
        addi.b  #0x30,d1
        move.b  d1,(a1)+
        rts

| d1: byte that must be valid BCD and below d2 (as a BCD number); d7 set otherwise.
bcd_check:
        moveq   #0,d0
        move.b  d1,d0
        andi.b  #15,d0
        cmpi.b  #9,d0
        bhi.s   1f
        move.b  d1,d0
        lsr.b   #4,d0
        cmpi.b  #9,d0
        bhi.s   1f
        moveq   #0,d0
        move.b  d1,d0
        cmp.w   d2,d0
        bhs.s   1f
        rts
1:      st      d7
        rts

| Status blocks (grey pending, green ok, red failed) and the values beside them.
show_status:
        cmpi.w  #4,FRAME
        blo.s   2f
        move.b  #1,ST_TIMER
        move.w  TIMER_LAST,d0
        cmpi.w  #263,d0                 | 264 lines; the last expiry may meet the next vblank
        blo.s   1f
        cmpi.w  #264,d0
        bls.s   2f
1:      move.b  #2,ST_TIMER
2:      move.w  #1,4(a5)
        move.w  #FIX_MAP+8*32+18+2,(a5)
        lea     STATUS,a0
        moveq   #5,d2
3:      moveq   #0,d0
        move.b  (a0)+,d0
        add.w   d0,d0
        move.w  block_words(pc,d0.w),2(a5)
        dbra    d2,3b

        move.w  FRAME,d1
        move.w  #FIX_MAP+32*32+0+2,d0
        bsr     print_hex4
        move.w  #FIX_MAP+10*32+18+2,d0
        move.w  #0x1000,d2
        lea     BANK_TEXT,a1
        bsr     print_text
        move.w  BACKUP_COUNT,d1
        move.w  #FIX_MAP+10*32+19+2,d0
        bsr     print_hex4
        move.w  #FIX_MAP+10*32+20+2,d0
        move.w  #0x1000,d2
        lea     CLOCK_TEXT,a1
        bsr     print_text
        move.b  LAST_CMD,d1
        move.w  #FIX_MAP+14*32+21+2,d0
        bsr     print_hex2
        move.b  LAST_REPLY,d1
        move.w  #FIX_MAP+21*32+21+2,d0
        bsr     print_hex2
        move.w  TIMER_LAST,d1
        move.w  #FIX_MAP+10*32+22+2,d0
        bsr     print_hex4
        rts
block_words:
        .word   0x307F, 0x207F, 0x407F

        .include "print.inc"

| Sprites (see README): number, shrink<<8|zoom, y (top visible line), height, x, tiles.
        .macro  sprite s, zoom, y, h, x, n
        .word   \s, \zoom, (((496-(\y))&0x1FF)<<7)+(\h), ((\x)&0x1FF)<<7, \n
        .endm
        .macro  chained s, tile, attr
        .word   \s, 0x0F00, 0x0040, 0, 1, \tile, \attr
        .endm
sprite_table:
        sprite  1, 0x0FFF, 56, 2, 16, 2
        .word   2, 20<<8, 3, 20<<8
        sprite  2, 0x077F, 56, 2, 40, 2
        .word   2, 20<<8, 3, 20<<8
        sprite  3, 0x033F, 56, 2, 56, 2
        .word   2, 20<<8, 3, 20<<8
        sprite  4, 0x0BBF, 56, 4, 72, 4
        .word   6, 20<<8, 6, 20<<8, 6, 20<<8, 6, 20<<8
        sprite  5, 0x0FFF, 80, 1, 96, 1
        .word   8, (22<<8)+0x08         | auto-animation over tiles 8-15
        sprite  6, 0x0FFF, 112, 1, 152, 1
        .word   5, 17<<8
        sprite  7, 0x0FFF, 80, 1, 504, 1
        .word   0x0001, (23<<8)+0x10    | tile 0x10001: bits 16-19 in the attribute
        sprite  8, 0x0FFF, 486, 2, 296, 2
        .word   0x0002, (23<<8)+0x20, 0x0002, (23<<8)+0x20
        sprite  9, 0x0FFF, 128, 1, 0, 1
        .word   6, 20<<8
        sprite  10, 0x0FFF, 56, 1, 96, 1
        .word   4, 21<<8
        .irp    s, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21
        chained \s, 4, 21<<8
        .endr
        .word   0xFFFF

        .macro  text c, v, pal, str
        .word   FIX_MAP + (\c) * 32 + (\v) + 2, (\pal) << 12
        .asciz  "\str"
        .balign 2
        .endm
texts:
        text    1, 0, 5, "KELVANE DEMO"
        text    26, 0, 1, "FRAME"
        text    1, 2, 1, "P1"
        text    4, 2, 1, "UDLRABCD"
        text    14, 2, 1, "P2"
        text    17, 2, 1, "UDLRABCD"
        text    4, 4, 1, "ST1 ST2 SE1 SE2 CO1 CO2 SRV TST"
        text    1, 18, 1, "BANK"
        text    1, 19, 1, "BACKUP"
        text    1, 20, 1, "CLOCK"
        text    1, 21, 1, "SOUND"
        text    10, 21, 1, "CMD"
        text    17, 21, 1, "RPY"
        text    1, 22, 1, "TIMER"
        text    1, 23, 1, "BOOTS"
        text    1, 25, 1, "PAL BANK"
        text    1, 26, 1, "A FM B SSG C DRUM D PCM START OFF"
        .word   0
error_text:
        text    1, 27, 4, "CART ERROR"
        .word   0

        .balign 2
palette_data:                           | bank 0 then bank 1, palettes 0-31
        .incbin "palettes.bin", 0, 2048
raster_table:                           | backdrop colour per timer expiry after the vblank
        .incbin "palettes.bin", 2048
