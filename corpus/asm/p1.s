| 913-p1.p1: the corpus set's game, a small shooter written the way cartridges of the
| time were: a task list and mode tables in work RAM, objects that carry their own
| handler, services behind TRAP #0, the system ROM's call table for text, input, sound
| and sums. The status rows at the bottom show what has run (corpus/asm/README.md).
        .include "hardware.inc"
        .include "system.inc"

| Work RAM. The sum shown on screen covers STATE_START up to STATE_END.
        .equ    STATE_START, 0x100000
        .equ    FRAME, 0x100000         | word: vblanks since the game started
        .equ    VBL_FLAG, 0x100002      | byte: set by the vblank handler
        .equ    SHAKE, 0x100003         | byte: frames of screen shake left
        .equ    MODE, 0x100004          | word
        .equ    NEXT_MODE, 0x100006     | word: mode to enter next frame, or -1
        .equ    MODE_TIMER, 0x100008    | word: frames in this mode
        .equ    SUBSTATE, 0x10000A      | word
        .equ    SCORE, 0x10000C         | long, BCD
        .equ    HISCORE, 0x100010       | long, BCD
        .equ    LIVES, 0x100014         | word
        .equ    WAVE, 0x100016          | word
        .equ    KILLS, 0x100018         | word
        .equ    SPAWN_PTR, 0x10001A     | long: next record of the wave's list, 0 when done
        .equ    SPAWN_CLOCK, 0x10001E   | word: frames to the next record
        .equ    FIRE_TIMER, 0x100020    | word
        .equ    PREV_MODE, 0x100022     | word
        .equ    PATHS, 0x100024         | long: a bit for each part of the game that has run
        .equ    FX_SEEN, 0x100028       | long: a bit for each effect that has run
        .equ    VBL_HOOK, 0x10002C      | long: the mode's vblank work
        .equ    TIMER_HOOK, 0x100030    | long: the mode's raster split, ends with RTE
        .equ    FX_BASE, 0x100034       | long: the effects, 32 bytes each
        .equ    TRAP_COUNT, 0x100038    | word: TRAP #0 calls
        .equ    FLASH, 0x10003A         | word: frames of red sky left
        .equ    GROUND, 0x10003C        | word: backdrop below the split
        .equ    MENU_POS, 0x10003E      | word
        .equ    SND_HEAD, 0x100040      | byte
        .equ    SND_TAIL, 0x100041      | byte
        .equ    SND_STATE, 0x100042     | byte: 0 waiting for the sound program, 1 idle, 2 reply due
        .equ    SND_LAST, 0x100043      | byte: last command sent
        .equ    SND_REPLY, 0x100044     | byte: last reply read
        .equ    SND_TEST, 0x100045      | byte: the test menu's last command
        .equ    INPUT_VIEW, 0x100046    | word
        .equ    SND_QUEUE, 0x100048     | 8 bytes
        .equ    RAM_FAILS, 0x100050     | word
        .equ    CART_CRC, 0x100052      | word
        .equ    CHECKSUM, 0x100054      | word
        .equ    BONUS_STEPS, 0x100056   | word
        .equ    LAST_RANDOM, 0x100058   | word
        .equ    OBJ_USED, 0x10005A      | word
        .equ    BCD_TEMP, 0x10005C      | long
        .equ    EVENTS, 0x100060        | 4 records: routine (long), frames, argument
        .equ    TASKS, 0x100080         | longs: the main loop's tasks, then 0
        .equ    SKY, 0x1000A0           | word: backdrop above the split
        .equ    DEMO_ENDS, 0x1000A2     | word
        .equ    PLAYER_DEAD, 0x1000A4   | word
        .equ    OBJECTS, 0x100100       | OBJ_SLOTS records of OBJ_SIZE bytes
        .equ    STATE_END, 0x100300
        .equ    SCRATCH, 0x100800       | 256 bytes for the RAM test
        .equ    STATE_WORDS, (STATE_END-STATE_START)/2

| Object record.
        .equ    OBJ_HANDLER, 0          | long: called every frame; 0 marks a free slot
        .equ    OBJ_X, 4
        .equ    OBJ_Y, 6
        .equ    OBJ_DX, 8
        .equ    OBJ_DY, 10
        .equ    OBJ_STATE, 12
        .equ    OBJ_TIMER, 14
        .equ    OBJ_TYPE, 16
        .equ    OBJ_TILE, 18
        .equ    OBJ_ATTR, 20
        .equ    OBJ_ZOOM, 22
        .equ    OBJ_HP, 24              | byte
        .equ    OBJ_FLAGS, 25           | byte: bit 0 enemy, bit 1 shot, bit 2 item
        .equ    OBJ_BASEX, 26
        .equ    OBJ_PHASE, 28
        .equ    OBJ_SIZE, 32
        .equ    OBJ_SLOTS, 16           | slot 0 is the player's; slot n shows as sprite n + 1

        .equ    TYPE_PLAYER, 0
        .equ    TYPE_DRIFTER, 1
        .equ    TYPE_ZIGZAG, 2
        .equ    TYPE_DIVER, 3
        .equ    TYPE_BONUS, 4
        .equ    TYPE_BULLET, 5
        .equ    TYPE_EXPLOSION, 6
        .equ    TYPE_ATTRACT, 7

        .equ    MODE_TITLE, 0
        .equ    MODE_PLAY, 1
        .equ    MODE_CLEAR, 2
        .equ    MODE_OVER, 3
        .equ    MODE_PAUSE, 4
        .equ    MODE_TEST, 5
        .equ    MODE_WAVE, 6

| TRAP #0 services (d0).
        .equ    T0_SCORE, 0             | d1.l BCD points
        .equ    T0_SPAWN, 1             | d1 type, d2 x, d3 y: a1 the object, 0 when full
        .equ    T0_SOUND, 2             | d1.b command, queued
        .equ    T0_MODE, 3              | d1 the next mode

| Sound commands of the sound program.
        .equ    SOUND_MELODY, 1
        .equ    SOUND_SWEEP, 2
        .equ    SOUND_DRUM, 3
        .equ    SOUND_BELL, 4
        .equ    SOUND_OFF, 5
        .equ    SOUND_READY, 0x4D       | the sound program's first reply

        .equ    PLAYER_Y, 160           | where the player starts, and its lowest line
        .equ    SPLIT_LINE, 176         | the raster split, a visible line
        .equ    TIMER_SPLIT, (38+SPLIT_LINE)*384-1
        .equ    LSPC_MODE_RUN, 0x0350   | animation every 4th frame; timer irq, loaded at vblank

| Sets bit n of PATHS.
        .macro  path n
        bset    #(\n)&7,PATHS+3-((\n)>>3)
        .endm

        .text
        .long   WORK_RAM_TOP            | 0
        .rept   11
        .long   SYS_ERROR               | 1: reset, never taken from here; 2-11: the system shows the error
        .endr
        .rept   12
        .long   SYS_ERROR               | 12-23
        .endr
        .long   spurious                | 24
        .long   vblank                  | 25: level 1
        .long   timer                   | 26: level 2
        .long   level3                  | 27
        .rept   4
        .long   SYS_ERROR               | 28-31
        .endr
        .long   trap0                   | 32: the game's services
        .long   SYS_SERVICE             | 33: the system's services
        .rept   30
        .long   SYS_ERROR               | 34-63
        .endr

        .org    0x100
        .ascii  "NEO-GEO"
        .byte   0
        .word   0x0913                  | game number
        .long   0x00100000              | program size
        .long   0x00100F00              | work RAM the system may keep
        .word   0x0020
        .byte   0, 0
        .long   settings_jp, settings_us, settings_eu
        jmp     (user).l                | 0x122: the system's requests
        jmp     (player_start).l        | 0x128: start pressed with a credit
        jmp     (demo_end).l            | 0x12E: a coin ended the attract mode
        jmp     (coin_sound).l          | 0x134: a coin went in
        .ascii  "ASM CORPUS 1.00 "

        .org    0x200
| The system's requests: 0 set up, 2 and 3 run the game.
user:
        moveq   #0,d0
        move.b  SYS_USER_REQUEST,d0
        andi.w  #3,d0
        add.w   d0,d0
        move.w  user_requests(pc,d0.w),d0
        jmp     user_requests(pc,d0.w)
user_requests:
        .word   user_init-user_requests, user_done-user_requests
        .word   game_start-user_requests, game_start-user_requests
user_done:
        jmp     SYS_USER_RETURN

| Work RAM from scratch, then the tables the game calls through.
user_init:
        moveq   #SVC_FILL,d0
        lea     STATE_START,a0
        move.w  #0x900/2,d1
        moveq   #0,d2
        trap    #1
        path    0
        lea     TASKS,a0
        move.l  #task_mode,(a0)+
        move.l  #task_events,(a0)+
        move.l  #task_objects,(a0)+
        move.l  #task_sound,(a0)+
        move.l  #task_hud,(a0)+
        clr.l   (a0)
        move.l  #vbl_none,VBL_HOOK
        move.l  #timer_none,TIMER_HOOK
        move.l  #fx_effects,FX_BASE
        move.w  #-1,NEXT_MODE
        move.l  #0x00001000,HISCORE
        jmp     SYS_USER_RETURN

game_start:
        move.w  #0x2700,sr
        lea     WORK_RAM_TOP,sp
        move.b  d0,WATCHDOG
        lea     LSPC,a5
        move.w  #0,6(a5)
        move.w  #7,LSPC_ACK
        bsr     load_palettes
        jsr     SYS_FIX_CLEAR
        bsr     hide_sprites
        move.w  #TIMER_SPLIT>>16,LSPC_TIMER_HIGH
        move.w  #TIMER_SPLIT&0xFFFF,LSPC_TIMER_LOW
        move.w  #LSPC_MODE_RUN,6(a5)
        move.w  #MODE_TITLE,NEXT_MODE
        move.w  #0x2000,sr

| Once a frame, each task in work RAM in turn.
main_loop:
        tst.b   VBL_FLAG
        beq.s   main_loop
        clr.b   VBL_FLAG
        move.b  d0,WATCHDOG
        lea     TASKS,a4
1:      move.l  (a4)+,d0
        beq.s   main_loop
        movea.l d0,a0
        jsr     (a0)
        bra.s   1b

| Interrupts: the vblank draws the objects and runs the mode's hook; the timer, loaded at
| each vblank, splits the backdrop at SPLIT_LINE through the mode's hook.
vblank:
        move.w  #4,LSPC_ACK
        movem.l d0-d7/a0-a6,-(sp)
        addq.w  #1,FRAME
        jsr     SYS_FRAME_IO
        bsr     draw_objects
        movea.l VBL_HOOK,a0
        jsr     (a0)
        st      VBL_FLAG
        movem.l (sp)+,d0-d7/a0-a6
        rte
timer:
        move.w  #2,LSPC_ACK
        move.l  TIMER_HOOK,-(sp)
        rts
level3:
        move.w  #1,LSPC_ACK
spurious:
        rte

vbl_none:
        move.w  #0x0111,BACKDROP
        rts
timer_none:
        rte
vbl_title:
        move.w  FRAME,d0
        lsr.w   #2,d0
        andi.w  #7,d0
        add.w   d0,d0
        lea     title_colours(pc),a0
        move.w  (a0,d0.w),PALETTE+(5*16+1)*2
        move.w  #0x0003,BACKDROP
        rts
timer_title:
        move.w  #0x0310,BACKDROP
        rte
vbl_play:
        move.w  SKY,d0
        tst.w   FLASH
        beq.s   1f
        subq.w  #1,FLASH
        move.w  #0x0A00,d0
1:      move.w  d0,BACKDROP
        tst.b   SHAKE
        beq.s   2f
        subq.b  #1,SHAKE
2:      rts
timer_play:
        move.w  GROUND,BACKDROP
        rte

title_colours:
        .word   0x0FF0, 0x0FC0, 0x0F80, 0x0F40, 0x0F80, 0x0FC0, 0x0FF0, 0x0FFF

| TRAP #0: d0 picks the service through a list of branches.
trap0:
        cmpi.w  #4,d0
        bhs.s   1f
        addq.w  #1,TRAP_COUNT
        add.w   d0,d0
        add.w   d0,d0
        jmp     trap0_list(pc,d0.w)
1:      rte
trap0_list:
        bra.w   t0_score
        bra.w   t0_spawn
        bra.w   t0_sound
        bra.w   t0_mode

t0_score:
        movem.l a0-a1,-(sp)
        move.l  d1,BCD_TEMP
        lea     SCORE+4,a0
        lea     BCD_TEMP+4,a1
        andi.b  #0xEF,ccr               | no extend into the lowest digit
        abcd    -(a1),-(a0)
        abcd    -(a1),-(a0)
        abcd    -(a1),-(a0)
        abcd    -(a1),-(a0)
        movem.l (sp)+,a0-a1
        rte

| A free slot from the type's look and handler; the player always takes slot 0.
t0_spawn:
        movem.l d0/a0,-(sp)
        lea     OBJECTS,a1
        tst.w   d1
        beq.s   2f
        moveq   #OBJ_SLOTS-2,d0
1:      lea     OBJ_SIZE(a1),a1
        tst.l   (a1)
        dbeq    d0,1b
        bne.s   9f
2:      movea.l a1,a0
        moveq   #OBJ_SIZE/4-1,d0
3:      clr.l   (a0)+
        dbra    d0,3b
        move.w  d1,OBJ_TYPE(a1)
        move.w  d2,OBJ_X(a1)
        move.w  d2,OBJ_BASEX(a1)
        move.w  d3,OBJ_Y(a1)
        lea     type_looks,a0
        move.w  d1,d0
        lsl.w   #3,d0
        move.l  (a0,d0.w),OBJ_TILE(a1)  | tile, attribute
        move.l  4(a0,d0.w),OBJ_ZOOM(a1) | zoom, hit points, flags
        lea     type_handlers,a0
        move.w  d1,d0
        lsl.w   #2,d0
        move.l  (a0,d0.w),OBJ_HANDLER(a1)
        movem.l (sp)+,d0/a0
        rte
9:      suba.l  a1,a1
        movem.l (sp)+,d0/a0
        rte

| The queue is shared with the vblank's coin sound, hence the mask.
t0_sound:
        move.w  #0x2700,sr
        movem.l d0/a0,-(sp)
        move.b  SND_TAIL,d0
        sub.b   SND_HEAD,d0
        cmpi.b  #8,d0
        bhs.s   1f
        moveq   #7,d0
        and.b   SND_TAIL,d0
        lea     SND_QUEUE,a0
        move.b  d1,(a0,d0.w)
        addq.b  #1,SND_TAIL
1:      movem.l (sp)+,d0/a0
        rte

t0_mode:
        move.w  d1,NEXT_MODE
        rte

| Header entries the system calls from its frame work (in the vblank).
player_start:
        path    4
        move.w  #MODE_PLAY,NEXT_MODE
        rts
demo_end:
        path    3
        addq.w  #1,DEMO_ENDS
        rts
coin_sound:
        path    2
        moveq   #T0_SOUND,d0
        moveq   #SOUND_BELL,d1
        trap    #0
        rts

| Task: mode changes, then the mode's frame, both through tables of word offsets.
task_mode:
        move.w  NEXT_MODE,d0
        bmi.s   1f
        move.w  #-1,NEXT_MODE
        move.w  MODE,PREV_MODE
        move.w  d0,MODE
        clr.w   MODE_TIMER
        clr.w   SUBSTATE
        lea     mode_enter_table,a0
        add.w   d0,d0
        move.w  (a0,d0.w),d0
        jsr     (a0,d0.w)
1:      addq.w  #1,MODE_TIMER
        move.w  MODE,d0
        lea     mode_run_table(pc),a0
        add.w   d0,d0
        move.w  (a0,d0.w),d0
        jmp     (a0,d0.w)

mode_run_table:
        .word   title_run-mode_run_table, play_run-mode_run_table, clear_run-mode_run_table
        .word   over_run-mode_run_table, pause_run-mode_run_table, test_run-mode_run_table
        .word   play_run-mode_run_table

| Title: attract balls, a blinking prompt, the test button.
title_enter:
        path    1
        bsr     clear_objects
        pea     1f(pc)                  | the system's clear comes back to 1f
        jmp     SYS_FIX_CLEAR
1:      bsr     draw_labels
        lea     title_texts,a1
        jsr     SYS_FIX_LIST
        move.l  #vbl_title,VBL_HOOK
        move.l  #timer_title,TIMER_HOOK
        move.b  #1,SYS_START_OK
        move.b  #1,SYS_ATTRACT
        lea     attract_starts(pc),a3
        moveq   #2,d4
2:      moveq   #T0_SPAWN,d0
        moveq   #TYPE_ATTRACT,d1
        move.w  (a3)+,d2
        move.w  (a3)+,d3
        trap    #0
        jsr     SYS_RANDOM
        move.w  d0,LAST_RANDOM
        moveq   #3,d1
        and.w   d0,d1
        addq.w  #1,d1
        move.w  d1,OBJ_DX(a1)
        lsr.w   #2,d0
        andi.w  #1,d0
        addq.w  #1,d0
        move.w  d0,OBJ_DY(a1)
        dbra    d4,2b
        rts
attract_starts:
        .word   40, 60, 150, 120, 260, 90

title_run:
        btst    #4,SYS_COINS_EDGE       | test button
        beq.s   1f
        moveq   #T0_MODE,d0
        moveq   #MODE_TEST,d1
        trap    #0
        rts
1:      move.w  MODE_TIMER,d0
        andi.w  #15,d0
        bne.s   9f
        lea     prompt_blank(pc),a1
        btst    #4,MODE_TIMER+1
        bne.s   2f
        lea     prompt_coin(pc),a1
        tst.b   SYS_CREDITS
        beq.s   2f
        lea     prompt_start(pc),a1
2:      move.w  #FIX_MAP+14*32+15+2,d0
        move.w  #0x1000,d2
        jsr     SYS_FIX_TEXT
9:      rts
prompt_blank:   .asciz  "           "
prompt_coin:    .asciz  "INSERT COIN"
prompt_start:   .asciz  "PRESS START"
        .even

| A new game (PLAY) or the next wave (WAVE): the player, the wave's list, the colours.
play_enter:
        path    5
        clr.l   SCORE
        move.w  #3,LIVES
        clr.w   WAVE
        clr.w   KILLS
        clr.w   PLAYER_DEAD
        clr.b   SYS_ATTRACT
        moveq   #T0_SOUND,d0
        moveq   #SOUND_MELODY,d1
        trap    #0
        bra.s   wave_setup
wave_enter:
        path    6
        addq.w  #1,WAVE
wave_setup:
        bsr     clear_objects
        pea     1f(pc)
        jmp     SYS_FIX_CLEAR
1:      bsr     draw_labels
        jsr     SYS_PRINT_INLINE
        fixpos  15, 12
        .word   0x5000
        .asciz  "GET READY"
        .even
        move.l  #ev_clear_row,d0        | the message goes after a second
        moveq   #60,d1
        moveq   #12,d2
        bsr     schedule
        moveq   #T0_SPAWN,d0
        moveq   #TYPE_PLAYER,d1
        move.w  #152,d2
        move.w  #PLAYER_Y,d3
        trap    #0
        moveq   #0,d0
        move.w  WAVE,d0
        divu    #3,d0
        swap    d0                      | the three lists repeat
        lea     wave_colours(pc),a0
        move.w  d0,d1
        add.w   d1,d1
        add.w   d1,d1
        move.w  (a0,d1.w),SKY
        move.w  2(a0,d1.w),GROUND
        lea     wave_lists,a0
        movea.l (a0,d1.w),a0
        move.w  (a0)+,SPAWN_CLOCK
        move.l  a0,SPAWN_PTR
        move.l  #vbl_play,VBL_HOOK
        move.l  #timer_play,TIMER_HOOK
        rts
wave_colours:                           | sky, ground
        .word   0x0002, 0x0030, 0x0201, 0x0320, 0x0012, 0x0300

play_run:
        btst    #1,SYS_BUTTONS_EDGE     | select pauses
        beq.s   1f
        moveq   #T0_MODE,d0
        moveq   #MODE_PAUSE,d1
        trap    #0
        rts
1:      bsr     spawn_step
        tst.l   SPAWN_PTR
        bne.s   2f
        tst.w   PLAYER_DEAD
        bne.s   2f
        bsr     count_enemies
        tst.w   d0
        bne.s   2f
        move.w  #MODE_CLEAR,NEXT_MODE
2:      rts

| The wave's list: a first delay, then type, x, y, dx, dy and the delay to the next
| record (0 at once, -1 the end).
spawn_step:
        move.l  SPAWN_PTR,d0
        beq.s   9f
        subq.w  #1,SPAWN_CLOCK
        bne.s   9f
        movea.l d0,a3
1:      moveq   #T0_SPAWN,d0
        move.w  (a3)+,d1
        move.w  (a3)+,d2
        move.w  (a3)+,d3
        trap    #0
        move.l  a1,d0
        beq.s   2f
        move.w  (a3),OBJ_DX(a1)
        move.w  2(a3),OBJ_DY(a1)
        path    7
2:      addq.l  #4,a3
        move.w  (a3)+,d0
        bmi.s   3f
        beq.s   1b
        move.w  d0,SPAWN_CLOCK
        move.l  a3,SPAWN_PTR
9:      rts
3:      clr.l   SPAWN_PTR
        rts

| Wave clear: a bonus counted into the score, then the next wave. The steps go
| through a table of word offsets next to the jump.
clear_enter:
        path    12
        jsr     SYS_PRINT_INLINE
        fixpos  15, 10
        .word   0x2000
        .asciz  "WAVE CLEAR"
        .even
        move.w  WAVE,d0
        addq.w  #1,d0
        mulu    #10,d0
        move.w  d0,BONUS_STEPS
        rts
clear_run:
        move.w  SUBSTATE,d0
        add.w   d0,d0
        move.w  clear_steps(pc,d0.w),d0
        jmp     clear_steps(pc,d0.w)
clear_steps:
        .word   clear_show-clear_steps, clear_count-clear_steps, clear_wait-clear_steps
clear_show:
        cmpi.w  #30,MODE_TIMER
        blo.s   1f
        jsr     SYS_PRINT_INLINE
        fixpos  15, 12
        .word   0x1000
        .asciz  "BONUS"
        .even
        addq.w  #1,SUBSTATE
1:      rts
clear_count:
        move.w  #FIX_MAP+21*32+12+2,d0
        move.w  BONUS_STEPS,d1
        move.w  #0x1000,d2
        moveq   #4,d3
        jsr     SYS_FIX_HEX
        tst.w   BONUS_STEPS
        beq.s   1f
        subq.w  #1,BONUS_STEPS
        moveq   #T0_SCORE,d0
        moveq   #0x10,d1
        trap    #0
        rts
1:      path    13
        clr.w   MODE_TIMER
        addq.w  #1,SUBSTATE
        rts
clear_wait:
        cmpi.w  #60,MODE_TIMER
        blo.s   1f
        move.w  #MODE_WAVE,NEXT_MODE
1:      rts

over_enter:
        path    14
        bsr     clear_objects
        jsr     SYS_PRINT_INLINE
        fixpos  15, 12
        .word   0x4000
        .asciz  "GAME OVER"
        .even
        move.l  SCORE,d0
        cmp.l   HISCORE,d0
        bls.s   1f
        move.l  d0,HISCORE
        path    15
        jsr     SYS_PRINT_INLINE
        fixpos  13, 14
        .word   0x5000
        .asciz  "NEW HIGH SCORE"
        .even
1:      moveq   #T0_SOUND,d0
        moveq   #SOUND_OFF,d1
        trap    #0
        rts
over_run:
        cmpi.w  #150,MODE_TIMER
        blo.s   1f
        move.w  #MODE_TITLE,NEXT_MODE
1:      rts

pause_enter:
        path    16
        jsr     SYS_PRINT_INLINE
        fixpos  17, 12
        .word   0x5000
        .asciz  "PAUSE"
        .even
        rts
pause_run:
        btst    #1,SYS_BUTTONS_EDGE
        beq.s   1f
        path    17
        moveq   #12,d1
        bsr     ev_clear_row
        move.w  PREV_MODE,MODE          | back to the wave as it was
1:      rts

| Test mode: a menu whose items are a list of branches.
test_enter:
        path    18
        bsr     clear_objects
        clr.b   SYS_START_OK
        clr.b   SYS_ATTRACT
        move.l  #vbl_none,VBL_HOOK
        move.l  #timer_none,TIMER_HOOK
        clr.w   MENU_POS
        move.l  #draw_menu,d0
        bra     with_clear_fix
draw_menu:
        lea     menu_texts,a1
        jmp     SYS_FIX_LIST

| d0: the routine that draws the new screen once the fix layer is clear.
with_clear_fix:
        move.l  d0,-(sp)
        jsr     SYS_FIX_CLEAR
        bsr     draw_labels
        move.l  (sp)+,d0
        movea.l d0,a0
        jsr     (a0)
        rts

test_run:
        move.b  SYS_P1_EDGE,d4
        move.w  MENU_POS,d5
        btst    #0,d4
        beq.s   1f
        subq.w  #1,d5
        bpl.s   1f
        moveq   #MENU_ITEMS-1,d5
1:      btst    #1,d4
        beq.s   2f
        addq.w  #1,d5
        cmpi.w  #MENU_ITEMS,d5
        blo.s   2f
        moveq   #0,d5
2:      move.w  d5,MENU_POS
        lea     LSPC,a0                 | the cursor column
        move.w  #1,4(a0)
        move.w  #FIX_MAP+6*32+7+2,(a0)
        moveq   #MENU_ITEMS-1,d1
        moveq   #0,d2
3:      move.w  #0x1020,d0
        cmp.w   d2,d5
        bne.s   4f
        move.w  #0x503E,d0              | ">"
4:      move.w  d0,2(a0)
        addq.w  #1,d2
        dbra    d1,3b
        tst.w   INPUT_VIEW
        beq.s   5f
        bsr     show_inputs
5:      btst    #4,d4                   | A runs the item
        beq.s   6f
        move.w  d5,d0
        lsl.w   #2,d0
        jmp     menu_items(pc,d0.w)
6:      rts
        .equ    MENU_ITEMS, 6
menu_items:
        bra.w   item_sound
        bra.w   item_inputs
        bra.w   item_ram
        bra.w   item_crc
        bra.w   item_error
        bra.w   item_exit

item_sound:
        path    19
        move.b  SND_TEST,d1
        addq.b  #1,d1
        cmpi.b  #SOUND_OFF,d1
        bls.s   1f
        moveq   #SOUND_MELODY,d1
1:      move.b  d1,SND_TEST
        moveq   #T0_SOUND,d0
        trap    #0
        move.w  #FIX_MAP+22*32+7+2,d0
        move.w  #0x1000,d2
        moveq   #2,d3
        jmp     SYS_FIX_HEX

item_inputs:
        path    20
        eori.w  #1,INPUT_VIEW
        bne.s   1f
        moveq   #27,d1
        bra     ev_clear_row
1:      rts

item_ram:
        path    21
        moveq   #SVC_MEMTEST,d0
        lea     SCRATCH,a0
        move.w  #128,d1
        trap    #1
        move.w  d0,RAM_FAILS
        move.w  d0,d1
        move.w  #FIX_MAP+22*32+9+2,d0
        move.w  #0x2000,d2
        tst.w   d1
        beq.s   1f
        move.w  #0x4000,d2
1:      moveq   #4,d3
        jmp     SYS_FIX_HEX

item_crc:
        path    22
        lea     0,a0
        move.l  #0x800,d1
        jsr     SYS_CRC16
        move.w  d0,CART_CRC
        move.w  d0,d1
        move.w  #FIX_MAP+22*32+10+2,d0
        move.w  #0x1000,d2
        moveq   #4,d3
        jmp     SYS_FIX_HEX

| An illegal instruction on purpose: the system's error screen, then the watchdog.
item_error:
        illegal

item_exit:
        path    23
        moveq   #T0_MODE,d0
        moveq   #MODE_TITLE,d1
        trap    #0
        rts

show_inputs:
        move.w  #FIX_MAP+1*32+27+2,d0
        move.w  #0x6000,d2
        moveq   #8,d3
        move.l  SYS_P1,d1               | P1, P1 new, P2, P2 new
        jsr     SYS_FIX_HEX
        move.w  #FIX_MAP+10*32+27+2,d0
        move.w  #0x6000,d2
        moveq   #4,d3
        move.w  SYS_BUTTONS,d1
        jsr     SYS_FIX_HEX
        move.w  #FIX_MAP+15*32+27+2,d0
        move.w  #0x6000,d2
        moveq   #4,d3
        move.w  SYS_COINS,d1
        jsr     SYS_FIX_HEX
        tst.b   SYS_P2
        beq.s   1f
        path    31
1:      rts

| Events: a routine called after some frames, with a word argument in d1.
schedule:                               | d0 routine, d1 frames, d2 argument
        lea     EVENTS,a0
        moveq   #3,d3
1:      tst.l   (a0)
        beq.s   2f
        addq.l  #8,a0
        dbra    d3,1b
        rts
2:      move.l  d0,(a0)+
        move.w  d1,(a0)+
        move.w  d2,(a0)
        rts

task_events:
        lea     EVENTS,a3
        moveq   #3,d6
1:      move.l  (a3),d0
        beq.s   2f
        subq.w  #1,4(a3)
        bne.s   2f
        clr.l   (a3)
        move.w  6(a3),d1
        path    28
        movea.l d0,a0
        jsr     (a0)
2:      addq.l  #8,a3
        dbra    d6,1b
        rts

| d1: a text row to blank.
ev_clear_row:
        lea     LSPC,a0
        move.w  #32,4(a0)
        addi.w  #FIX_MAP+2,d1
        move.w  d1,(a0)
        moveq   #39,d1
1:      move.w  #0x0020,2(a0)
        dbra    d1,1b
        rts

| The player comes back, or the game is over.
ev_respawn:
        tst.w   LIVES
        bne.s   1f
        move.w  #MODE_OVER,NEXT_MODE
        rts
1:      lea     OBJECTS,a1
        clr.w   OBJ_STATE(a1)
        move.w  #5,OBJ_TILE(a1)
        move.w  #16<<8,OBJ_ATTR(a1)
        move.w  #152,OBJ_X(a1)
        move.w  #PLAYER_Y,OBJ_Y(a1)
        move.w  #60,OBJ_TIMER(a1)       | a second without collisions
        clr.w   PLAYER_DEAD
        rts

| Task: every object's handler, through the pointer in its record.
task_objects:
        cmpi.w  #MODE_PAUSE,MODE
        beq.s   9f
        lea     OBJECTS,a2
        moveq   #OBJ_SLOTS-1,d7
        moveq   #0,d6
1:      move.l  OBJ_HANDLER(a2),d0
        beq.s   2f
        addq.w  #1,d6
        movea.l d0,a0
        jsr     (a0)
2:      lea     OBJ_SIZE(a2),a2
        dbra    d7,1b
        move.w  d6,OBJ_USED
9:      rts

| Object handlers: a2 the object; they keep d6, d7, a2 and a4.
player_update:
        tst.w   OBJ_STATE(a2)
        bne     9f                      | an explosion until the respawn event
        move.b  SYS_P1,d4
        move.w  OBJ_X(a2),d1
        move.w  OBJ_Y(a2),d2
        btst    #0,d4
        beq.s   1f
        cmpi.w  #40,d2
        ble.s   1f
        subq.w  #2,d2
1:      btst    #1,d4
        beq.s   2f
        cmpi.w  #PLAYER_Y,d2
        bge.s   2f
        addq.w  #2,d2
2:      btst    #2,d4
        beq.s   3f
        cmpi.w  #8,d1
        ble.s   3f
        subq.w  #2,d1
3:      btst    #3,d4
        beq.s   4f
        cmpi.w  #296,d1
        bge.s   4f
        addq.w  #2,d1
4:      move.w  d1,OBJ_X(a2)
        move.w  d2,OBJ_Y(a2)
        tst.w   FIRE_TIMER
        beq.s   5f
        subq.w  #1,FIRE_TIMER
        bra.s   6f
5:      btst    #4,d4
        beq.s   6f
        move.w  #8,FIRE_TIMER
        path    8
        moveq   #T0_SPAWN,d0
        moveq   #TYPE_BULLET,d1
        move.w  OBJ_X(a2),d2
        addq.w  #6,d2
        move.w  OBJ_Y(a2),d3
        subq.w  #4,d3
        trap    #0
6:      tst.w   OBJ_TIMER(a2)
        beq.s   7f
        subq.w  #1,OBJ_TIMER(a2)        | blinking, nothing hits
        moveq   #5,d0
        btst    #2,OBJ_TIMER+1(a2)
        beq.s   61f
        moveq   #0,d0
61:     move.w  d0,OBJ_TILE(a2)
        rts
7:      lea     OBJECTS+OBJ_SIZE,a3
        moveq   #OBJ_SLOTS-2,d5
8:      tst.l   (a3)
        beq.s   81f
        move.b  OBJ_FLAGS(a3),d0
        andi.b  #5,d0
        beq.s   81f
        move.w  OBJ_X(a3),d1
        sub.w   OBJ_X(a2),d1
        bpl.s   82f
        neg.w   d1
82:     cmpi.w  #12,d1
        bge.s   81f
        move.w  OBJ_Y(a3),d1
        sub.w   OBJ_Y(a2),d1
        bpl.s   83f
        neg.w   d1
83:     cmpi.w  #12,d1
        bge.s   81f
        btst    #2,OBJ_FLAGS(a3)
        bne.s   pick_up
        bra.s   player_hit
81:     lea     OBJ_SIZE(a3),a3
        dbra    d5,8b
9:      rts

pick_up:
        path    11
        clr.l   (a3)
        moveq   #T0_SCORE,d0
        move.l  #0x500,d1
        trap    #0
        moveq   #T0_SOUND,d0
        moveq   #SOUND_BELL,d1
        trap    #0
        rts

player_hit:
        path    10
        bsr     explode                 | the enemy too
        subq.w  #1,LIVES
        move.w  #1,OBJ_STATE(a2)
        move.w  #8,OBJ_TILE(a2)
        move.w  #(21<<8)+8,OBJ_ATTR(a2)
        move.w  #1,PLAYER_DEAD
        moveq   #T0_SOUND,d0
        moveq   #SOUND_DRUM,d1
        trap    #0
        move.l  #ev_respawn,d0
        moveq   #60,d1
        moveq   #0,d2
        bra     schedule

bullet_update:
        subq.w  #6,OBJ_Y(a2)
        cmpi.w  #8,OBJ_Y(a2)
        bge.s   1f
        clr.l   (a2)                    | off the top
        rts
1:      lea     OBJECTS+OBJ_SIZE,a3
        moveq   #OBJ_SLOTS-2,d5
2:      tst.l   (a3)
        beq.s   3f
        btst    #0,OBJ_FLAGS(a3)
        beq.s   3f
        move.w  OBJ_X(a2),d0
        sub.w   OBJ_X(a3),d0
        cmpi.w  #-4,d0
        ble.s   3f
        cmpi.w  #16,d0
        bge.s   3f
        move.w  OBJ_Y(a2),d0
        sub.w   OBJ_Y(a3),d0
        cmpi.w  #-4,d0
        ble.s   3f
        cmpi.w  #16,d0
        bge.s   3f
        clr.l   (a2)                    | the shot is spent
        subq.b  #1,OBJ_HP(a3)
        bne.s   4f
        bra     destroy_enemy
3:      lea     OBJ_SIZE(a3),a3
        dbra    d5,2b
4:      rts

| a3: an enemy shot down: points by type, an explosion, then one of the effects.
destroy_enemy:
        path    9
        addq.w  #1,KILLS
        move.w  OBJ_TYPE(a3),d0
        lea     type_points,a0
        add.w   d0,d0
        moveq   #0,d1
        move.w  (a0,d0.w),d1
        moveq   #T0_SCORE,d0
        trap    #0
        bsr.s   explode
| The effect for this kill: its number picks one of eight 32-byte routines.
run_effect:
        moveq   #7,d0
        and.w   KILLS,d0
        lsl.w   #5,d0
        move.l  FX_BASE,d1
        add.l   d0,d1
        movea.l d1,a0
        jmp     (a0)

| a3: the object turns into an explosion where it is.
explode:
        move.l  #explosion_update,(a3)
        move.w  #8,OBJ_TILE(a3)
        move.w  #(21<<8)+8,OBJ_ATTR(a3)
        move.w  #0x0FFF,OBJ_ZOOM(a3)
        clr.b   OBJ_FLAGS(a3)
        move.w  #24,OBJ_TIMER(a3)
        rts

explosion_update:
        subq.w  #1,OBJ_TIMER(a2)
        bne.s   1f
        clr.l   (a2)
1:      rts

drifter_update:
        move.w  OBJ_DX(a2),d0
        add.w   d0,OBJ_X(a2)
        move.w  OBJ_DY(a2),d0
        add.w   d0,OBJ_Y(a2)
        move.w  OBJ_X(a2),d0
        cmpi.w  #8,d0
        blt.s   1f
        cmpi.w  #296,d0
        ble.s   2f
1:      neg.w   OBJ_DX(a2)
2:      cmpi.w  #224,OBJ_Y(a2)
        blt.s   3f
        path    24
        clr.l   (a2)
3:      rts

| Swings across its starting column on the sine table.
zigzag_update:
        path    25
        move.w  OBJ_DY(a2),d0
        add.w   d0,OBJ_Y(a2)
        addq.w  #2,OBJ_PHASE(a2)
        move.w  OBJ_PHASE(a2),d0
        andi.w  #63,d0
        add.w   d0,d0
        lea     sine_table,a0
        move.w  (a0,d0.w),d0
        add.w   OBJ_BASEX(a2),d0
        move.w  d0,OBJ_X(a2)
        cmpi.w  #224,OBJ_Y(a2)
        blt.s   1f
        clr.l   (a2)
1:      rts

| Comes in, hovers over the player, dives: its state picks the routine, pushed and
| returned to.
diver_update:
        lea     diver_states(pc),a0
        move.w  OBJ_STATE(a2),d0
        lsl.w   #2,d0
        move.l  (a0,d0.w),-(sp)
        rts
diver_states:
        .long   diver_enter, diver_hover, diver_dive
diver_enter:
        addq.w  #2,OBJ_Y(a2)
        cmpi.w  #56,OBJ_Y(a2)
        blt.s   1f
        move.w  #1,OBJ_STATE(a2)
        move.w  #60,OBJ_TIMER(a2)
1:      rts
diver_hover:
        path    27
        move.w  OBJECTS+OBJ_X,d0
        cmp.w   OBJ_X(a2),d0
        beq.s   2f
        bgt.s   1f
        subq.w  #2,OBJ_X(a2)
1:      addq.w  #1,OBJ_X(a2)
2:      subq.w  #1,OBJ_TIMER(a2)
        bne.s   3f
        move.w  #2,OBJ_STATE(a2)
3:      rts
diver_dive:
        path    26
        addq.w  #4,OBJ_Y(a2)
        cmpi.w  #224,OBJ_Y(a2)
        blt.s   1f
        clr.l   (a2)
1:      rts

bonus_update:
        addq.w  #1,OBJ_Y(a2)
        cmpi.w  #224,OBJ_Y(a2)
        blt.s   1f
        clr.l   (a2)
1:      rts

attract_update:
        move.w  OBJ_DX(a2),d0
        add.w   d0,OBJ_X(a2)
        move.w  OBJ_X(a2),d0
        cmpi.w  #8,d0
        blt.s   1f
        cmpi.w  #296,d0
        ble.s   2f
1:      neg.w   OBJ_DX(a2)
        path    29
2:      move.w  OBJ_DY(a2),d0
        add.w   d0,OBJ_Y(a2)
        move.w  OBJ_Y(a2),d0
        cmpi.w  #40,d0
        blt.s   3f
        cmpi.w  #190,d0
        ble.s   4f
3:      neg.w   OBJ_DY(a2)
4:      rts

count_enemies:
        lea     OBJECTS+OBJ_SIZE,a0
        moveq   #OBJ_SLOTS-2,d1
        moveq   #0,d0
1:      tst.l   (a0)
        beq.s   2f
        btst    #0,OBJ_FLAGS(a0)
        beq.s   2f
        addq.w  #1,d0
2:      lea     OBJ_SIZE(a0),a0
        dbra    d1,1b
        rts

clear_objects:
        lea     OBJECTS,a0
        move.w  #OBJ_SLOTS*OBJ_SIZE/4-1,d0
1:      clr.l   (a0)+
        dbra    d0,1b
        clr.w   FIRE_TIMER
        rts

| Task: send the next queued command once the last one was answered.
task_sound:
        lea     sound_states(pc),a0
        moveq   #0,d0
        move.b  SND_STATE,d0
        lsl.l   #2,d0
        movea.l (0,a0,d0.l),a0
        jsr     (a0)
        rts
sound_states:
        .long   sound_wait_ready, sound_idle, sound_reply
sound_wait_ready:
        move.b  SOUND_PORT,d1           | waiting for the sound program
        move.b  d1,SND_REPLY
        cmpi.b  #SOUND_READY,d1
        bne.s   9f
        move.b  #1,SND_STATE
9:      rts
sound_reply:
        move.b  SOUND_PORT,d1           | the reply, a frame after the command
        move.b  d1,SND_REPLY
        move.b  #1,SND_STATE
        move.b  SND_LAST,d0
        ori.b   #0x80,d0
        cmp.b   d0,d1
        bne.s   9f
        path    30
9:      rts
sound_idle:
        move.b  SND_HEAD,d0
        cmp.b   SND_TAIL,d0
        beq.s   9f
        andi.w  #7,d0
        lea     SND_QUEUE,a0
        move.b  (a0,d0.w),d0
        addq.b  #1,SND_HEAD
        move.b  d0,SND_LAST
        move.b  #2,SND_STATE
        jsr     SYS_SOUND
9:      rts

| Task: the sum of the game's state, then the status rows from a table of fields.
task_hud:
        lea     STATE_START,a0
        move.w  #STATE_WORDS,d1
        jsr     SYS_CHECKSUM
        move.w  d0,CHECKSUM
        lea     SYS_FIX_HEX,a6          | one address for the many calls
        lea     hud_fields,a3
1:      move.w  (a3)+,d0
        beq.s   5f
        move.w  (a3)+,d3
        move.w  (a3)+,d4
        movea.l (a3)+,a0
        moveq   #0,d1
        subq.w  #2,d4
        bmi.s   2f
        beq.s   3f
        move.l  (a0),d1
        bra.s   4f
2:      move.b  (a0),d1
        bra.s   4f
3:      move.w  (a0),d1
4:      move.w  #0x1000,d2
        jsr     (a6)
        bra.s   1b
5:      lea     mode_names,a0
        move.w  MODE,d0
        lsl.w   #2,d0
        movea.l (a0,d0.w),a1
        move.w  #FIX_MAP+19*32+0+2,d0
        move.w  #0x6000,d2
        jmp     SYS_FIX_TEXT

draw_labels:
        lea     hud_labels,a1
        jmp     SYS_FIX_LIST

| Objects to sprites n + 1, once a frame in the vblank.
draw_objects:
        lea     LSPC,a5
        move.w  #1,4(a5)
        lea     OBJECTS,a2
        moveq   #1,d6
        moveq   #0,d5
        tst.b   SHAKE
        beq.s   1f
        moveq   #3,d5
        btst    #0,FRAME+1
        beq.s   1f
        moveq   #-3,d5
1:      move.w  d6,d0
        addi.w  #SCB3,d0
        tst.l   OBJ_HANDLER(a2)
        bne.s   2f
        move.w  d0,(a5)
        move.w  #0,2(a5)                | height 0: hidden
        bra.s   3f
2:      move.w  d6,d1
        lsl.w   #6,d1
        move.w  d1,(a5)
        move.w  OBJ_TILE(a2),2(a5)
        move.w  OBJ_ATTR(a2),2(a5)
        move.w  d6,d1
        addi.w  #SCB2,d1
        move.w  d1,(a5)
        move.w  OBJ_ZOOM(a2),2(a5)
        move.w  d0,(a5)
        move.w  #496,d1
        sub.w   OBJ_Y(a2),d1
        andi.w  #0x1FF,d1
        lsl.w   #7,d1
        addq.w  #1,d1
        move.w  d1,2(a5)
        addi.w  #0x200,d0
        move.w  d0,(a5)
        move.w  OBJ_X(a2),d1
        add.w   d5,d1
        andi.w  #0x1FF,d1
        lsl.w   #7,d1
        move.w  d1,2(a5)
3:      lea     OBJ_SIZE(a2),a2
        addq.w  #1,d6
        cmpi.w  #OBJ_SLOTS,d6
        bls.s   1b
        rts

hide_sprites:
        lea     LSPC,a0
        move.w  #1,4(a0)
        move.w  #SCB3,(a0)
        move.w  #511,d1
1:      move.w  #0,2(a0)
        dbra    d1,1b
        rts

load_palettes:
        lea     palettes,a0
        lea     PALETTE,a1
        move.w  #24*16-1,d1
1:      move.w  (a0)+,(a1)+
        dbra    d1,1b
        rts

| Effects after a kill, one every 32 bytes from FX_BASE; a3 where the enemy was.
        .balign 32
fx_effects:
fx_flash:
        bset    #0,FX_SEEN+3
        move.w  #6,FLASH
        rts
        .balign 32
fx_drop_bonus:
        bset    #1,FX_SEEN+3
        moveq   #T0_SPAWN,d0
        moveq   #TYPE_BONUS,d1
        move.w  OBJ_X(a3),d2
        move.w  OBJ_Y(a3),d3
        trap    #0
        rts
        .balign 32
fx_points:
        bset    #2,FX_SEEN+3
        moveq   #T0_SCORE,d0
        moveq   #0x50,d1
        trap    #0
        rts
        .balign 32
fx_drum:
        bset    #3,FX_SEEN+3
        moveq   #T0_SOUND,d0
        moveq   #SOUND_DRUM,d1
        trap    #0
        rts
        .balign 32
fx_shake:
        bset    #4,FX_SEEN+3
        move.b  #12,SHAKE
        rts
        .balign 32
fx_rotate:
        bset    #5,FX_SEEN+3
        lea     PALETTE+(21*16+1)*2,a0
        move.w  (a0),d0
        moveq   #6,d1
1:      move.w  2(a0),(a0)+
        dbra    d1,1b
        move.w  d0,(a0)
        rts
        .balign 32
fx_life:
        bset    #6,FX_SEEN+3
        cmpi.w  #5,LIVES
        bhs.s   1f
        addq.w  #1,LIVES
1:      rts
        .balign 32
fx_quiet:
        bset    #7,FX_SEEN+3
        rts
        .balign 32

| Data.
mode_enter_table:
        .word   title_enter-mode_enter_table, play_enter-mode_enter_table
        .word   clear_enter-mode_enter_table, over_enter-mode_enter_table
        .word   pause_enter-mode_enter_table, test_enter-mode_enter_table
        .word   wave_enter-mode_enter_table

type_handlers:
        .long   player_update, drifter_update, zigzag_update, diver_update
        .long   bonus_update, bullet_update, explosion_update, attract_update
| tile, attribute, zoom, hit points << 8 | flags
type_looks:
        .word   5, 16<<8, 0x0FFF, 0x0000        | player
        .word   6, 17<<8, 0x0FFF, 0x0101        | drifter
        .word   2, 18<<8, 0x0FFF, 0x0201        | zigzag
        .word   5, (19<<8)+2, 0x0FFF, 0x0101    | diver, flipped
        .word   4, 22<<8, 0x0FFF, 0x0004        | bonus item
        .word   1, 20<<8, 0x033F, 0x0002        | shot, 4x4
        .word   8, (21<<8)+8, 0x0FFF, 0x0000    | explosion, animated
        .word   2, 23<<8, 0x0FFF, 0x0000        | attract ball
type_points:                            | BCD
        .word   0, 0x10, 0x25, 0x50, 0, 0, 0, 0

wave_lists:
        .long   wave_drifters, wave_zigzags, wave_divers
wave_drifters:
        .word   40
        .word   TYPE_DRIFTER, 152, 16, 0, 1, 50
        .word   TYPE_DRIFTER, 136, 16, 0, 1, 50
        .word   TYPE_DRIFTER, 168, 16, 0, 1, 50
        .word   TYPE_DRIFTER, 60, 16, 1, 1, 0
        .word   TYPE_DRIFTER, 240, 16, -1, 1, 60
        .word   TYPE_DRIFTER, 152, 16, 0, 2, -1
wave_zigzags:
        .word   40
        .word   TYPE_ZIGZAG, 152, 16, 0, 1, 60
        .word   TYPE_ZIGZAG, 100, 16, 0, 1, 60
        .word   TYPE_ZIGZAG, 200, 16, 0, 1, 60
        .word   TYPE_DRIFTER, 152, 16, 0, 1, 40
        .word   TYPE_ZIGZAG, 152, 16, 0, 1, -1
wave_divers:
        .word   40
        .word   TYPE_DIVER, 152, 16, 0, 0, 75
        .word   TYPE_DIVER, 120, 16, 0, 0, 75
        .word   TYPE_DIVER, 184, 16, 0, 0, 75
        .word   TYPE_DIVER, 152, 16, 0, 0, 75
        .word   TYPE_DIVER, 136, 16, 0, 0, 75
        .word   TYPE_DIVER, 168, 16, 0, 0, 75
        .word   TYPE_DIVER, 152, 16, 0, 0, 75
        .word   TYPE_DIVER, 120, 16, 0, 0, 75
        .word   TYPE_DIVER, 184, 16, 0, 0, 75
        .word   TYPE_DIVER, 152, 16, 0, 0, -1

sine_table:
        .word   0, 4, 8, 12, 15, 19, 22, 25, 28, 31, 33, 35, 37, 38, 39, 40
        .word   40, 40, 39, 38, 37, 35, 33, 31, 28, 25, 22, 19, 15, 12, 8, 4
        .word   0, -4, -8, -12, -15, -19, -22, -25, -28, -31, -33, -35, -37, -38, -39, -40
        .word   -40, -40, -39, -38, -37, -35, -33, -31, -28, -25, -22, -19, -15, -12, -8, -4

mode_names:
        .long   name_title, name_play, name_clear, name_over, name_pause, name_test, name_wave
name_title:     .asciz  "TITLE "
name_play:      .asciz  "PLAY  "
name_clear:     .asciz  "CLEAR "
name_over:      .asciz  "OVER  "
name_pause:     .asciz  "PAUSE "
name_test:      .asciz  "TEST  "
name_wave:      .asciz  "WAVE  "
        .even

| Status fields: position, digits, size in bytes, address.
        .macro  field c, v, digits, size, address
        fixpos  \c, \v
        .word   \digits, \size
        .long   \address
        .endm
hud_fields:
        field   32, 0, 4, 2, FRAME
        field   7, 1, 8, 4, SCORE
        field   20, 1, 8, 4, HISCORE
        field   37, 1, 2, 1, SYS_CREDITS
        field   7, 2, 2, 2, LIVES
        field   16, 2, 2, 2, WAVE
        field   26, 2, 4, 2, KILLS
        field   36, 2, 2, 2, OBJ_USED
        field   5, 24, 2, 1, SND_LAST
        field   8, 24, 2, 1, SND_REPLY
        field   16, 24, 4, 2, LAST_RANDOM
        field   27, 24, 4, 2, TRAP_COUNT
        field   36, 24, 4, 2, SYS_SERVICES
        field   7, 25, 8, 4, PATHS
        field   20, 25, 2, 1, FX_SEEN+3
        field   28, 25, 4, 2, CART_CRC
        field   37, 25, 2, 2, RAM_FAILS
        field   5, 26, 4, 2, CHECKSUM
        field   15, 26, 4, 2, SYS_ROM_CRC
        field   27, 26, 4, 2, SYS_BOOTS
        field   37, 26, 2, 2, DEMO_ENDS
        .word   0

hud_labels:
        text    1, 0, 5, "ASM CORPUS"
        text    14, 0, 3, "MODE"
        text    30, 0, 3, "F"
        text    1, 1, 3, "SCORE"
        text    17, 1, 3, "HI"
        text    30, 1, 3, "CREDIT"
        text    1, 2, 3, "LIVES"
        text    11, 2, 3, "WAVE"
        text    20, 2, 3, "KILLS"
        text    32, 2, 3, "OBJ"
        text    1, 24, 3, "SND"
        text    12, 24, 3, "RND"
        text    22, 24, 3, "TRAP"
        text    32, 24, 3, "SVC"
        text    1, 25, 3, "PATHS"
        text    17, 25, 3, "FX"
        text    24, 25, 3, "CRC"
        text    33, 25, 3, "RAM"
        text    1, 26, 3, "SUM"
        text    11, 26, 3, "SYS"
        text    21, 26, 3, "BOOTS"
        text    33, 26, 3, "DEM"
        .word   0

title_texts:
        text    11, 7, 5, "A KELVANE TEST GAME"
        text    10, 9, 1, "HAND WRITTEN FOR 68000"
        text    8, 18, 3, "COIN  START  TEST: MENU"
        .word   0

menu_texts:
        text    9, 5, 5, "TEST MENU"
        text    9, 7, 1, "SOUND TEST"
        text    9, 8, 1, "INPUT VIEW"
        text    9, 9, 1, "RAM TEST"
        text    9, 10, 1, "ROM CRC"
        text    9, 11, 1, "ERROR TEST"
        text    9, 12, 1, "EXIT"
        .word   0

| Settings tables the header points at: the name first, as the system shows it.
settings_jp:
        .ascii  "ASM CORPUS JP   "
        .byte   0xFF, 0xFF, 0x02, 0x01
settings_us:
        .ascii  "ASM CORPUS      "
        .byte   0xFF, 0xFF, 0x02, 0x01
settings_eu:
        .ascii  "ASM CORPUS EU   "
        .byte   0xFF, 0xFF, 0x02, 0x01

| Palettes 0-23 of bank 0.
palettes:
        .word   0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000
        .word   0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000
        .macro  text_palette colour
        .word   0x8000, \colour, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000
        .word   0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000
        .endm
        text_palette 0x7FFF             | 1 white
        text_palette 0x00F0             | 2 green
        text_palette 0x0777             | 3 grey
        text_palette 0x0F00             | 4 red
        text_palette 0x0FF0             | 5 yellow, cycled on the title
        text_palette 0x00FF             | 6 cyan
        .rept   9
        text_palette 0x8000             | 7-15
        .endr
        .word   0x8000, 0x0F40, 0x7FFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0   | 16 player
        .word   0x8000, 0x0F0F, 0x080F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0   | 17 drifter
        .word   0x8000, 0x0010, 0x0021, 0x0031, 0x0042, 0x0052, 0x0063, 0x0073  | 18 zigzag
        .word   0x0084, 0x0094, 0x00A5, 0x00B5, 0x00C6, 0x00D6, 0x00E7, 0x00F7
        .word   0x8000, 0x0FF0, 0x0F00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0   | 19 diver
        .word   0x8000, 0x7FFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0        | 20 shot
        .word   0x8000, 0x0F00, 0x0F80, 0x0FF0, 0x0FFF, 0x0FF8, 0x0F80, 0x0F40  | 21 explosion
        .word   0x0800, 0, 0, 0, 0, 0, 0, 0
        .word   0x8000, 0x0F00, 0x0F40, 0x0F80, 0x0FC0, 0x0FF0, 0x08F0, 0x00F0  | 22 bonus
        .word   0x00F8, 0x00FF, 0x008F, 0x000F, 0x040F, 0x080F, 0x0F0F, 0x0F08
        .word   0x8000, 0x0100, 0x0200, 0x0300, 0x0400, 0x0500, 0x0600, 0x0700  | 23 attract
        .word   0x0800, 0x0900, 0x0A00, 0x0B00, 0x0C00, 0x0D00, 0x0E00, 0x0F00
