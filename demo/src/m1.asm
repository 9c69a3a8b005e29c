; 913-m1.m1: the demo's sound program. Commands arrive by NMI and are answered at once with
; command | 0x80; the YM2610's timer B interrupts about 60 times a second and drives the
; melody sequencer and the SSG sweep. Melody and sample tables live in banked ROM above
; 64 KB and are reached through the switchable windows.
;   1 FM melody on the four FM channels    2 SSG tone sweep with noise
;   3 ADPCM-A bass drum                    4 ADPCM-B bell tone        5 everything off
M1_READY:       equ 0x4D        ; reply once the bank checks passed
M1_BAD_BANKS:   equ 0x45        ; reply when a window showed the wrong bank
BANK_MELODY:    equ 0x04        ; window 0x8000 (16 KB steps): ROM 0x10000
BANK_SAMPLES:   equ 0x0A        ; window 0xC000 (8 KB steps): ROM 0x14000
BANK_CHECK1:    equ 0x16        ; window 0xE000 (4 KB steps): ROM 0x16000
BANK_CHECK0:    equ 0x2E        ; window 0xF000 (2 KB steps): ROM 0x17000
TIMER_B_TICK:   equ 198         ; (256 - 198) * 1152 T-states: 59.9 Hz at 4 MHz

cmd_flag:       equ 0xF800      ; set by the NMI handler
cmd_value:      equ 0xF801
seq_playing:    equ 0xF802
seq_wait:       equ 0xF803      ; ticks left for the current step
seq_ptr:        equ 0xF804      ; next step, as seen in the 0x8000 window
ssg_ticks:      equ 0xF806      ; ticks left for the SSG sound
ssg_period:     equ 0xF808
cur_part:       equ 0xF80A      ; FM channel being written: part 0 or 1
cur_off:        equ 0xF80B      ; and its register offset, 1 or 2

        org 0
        di
        jp start

        defs 0x38-$
        jp irq

        defs 0x66-$
nmi:    push af
        in a,(PORT_COMMAND)
        ld (cmd_value),a
        or 0x80
        out (PORT_REPLY),a
        ld a,1
        ld (cmd_flag),a
        pop af
        retn

start:  ld sp,0xFFFE
        im 1
        xor a
        ld (cmd_flag),a
        ld (seq_playing),a
        ld (ssg_ticks),a
        call silence
        call init_fm
        call check_banks
        out (PORT_REPLY),a
        out (PORT_NMI_ON),a
        ld d,0x26
        ld e,TIMER_B_TICK
        call ym0
        ld d,0x27
        ld e,0x2A               ; load timer B, let it raise the flag, clear the flag
        call ym0
        ei

main:   ld a,(cmd_flag)
        or a
        jr z,main
        di                      ; the tick writes the chip too
        xor a
        ld (cmd_flag),a
        ld a,(cmd_value)
        call dispatch
        ei
        jr main

irq:    push af
        push bc
        push de
        push hl
        ld d,0x27
        ld e,0x2A               ; clear timer B's flag; it keeps running
        call ym0
        call tick
        pop hl
        pop de
        pop bc
        pop af
        ei
        reti

; Each window switched to its data bank must show that bank's signature. Result in a.
check_banks:
        ld a,BANK_MELODY
        in a,(0x0B)
        ld a,(0x8000)
        cp 'M'
        jr nz,banks_bad
        ld a,(0x8001)
        cp '3'
        jr nz,banks_bad
        ld a,BANK_SAMPLES
        in a,(0x0A)
        ld a,(0xC001)
        cp '2'
        jr nz,banks_bad
        ld a,BANK_CHECK1
        in a,(0x09)
        ld a,(0xE001)
        cp '1'
        jr nz,banks_bad
        ld a,BANK_CHECK0
        in a,(0x08)
        ld a,(0xF001)
        cp '0'
        jr nz,banks_bad
        ld a,M1_READY
        ret
banks_bad:
        ld a,M1_BAD_BANKS
        ret

dispatch:
        cp 1
        jp z,cmd_melody
        cp 2
        jp z,cmd_ssg
        cp 3
        jp z,cmd_drum
        cp 4
        jp z,cmd_pcm
        cp 5
        jp z,cmd_stop
        ret

cmd_melody:
        call fm_keys_off
        ld hl,melody
        ld (seq_ptr),hl
        ld a,1
        ld (seq_wait),a
        ld (seq_playing),a
        ret

; Channel A tone sweeping upwards from about 440 Hz, channel C noise, for 45 ticks.
cmd_ssg:
        ld hl,284
        ld (ssg_period),hl
        ld d,0x00
        ld e,l
        call ym0
        ld d,0x01
        ld e,h
        call ym0
        ld d,0x06
        ld e,0x0F
        call ym0
        ld d,0x07
        ld e,0x1E               ; tone A and noise C on, the rest off
        call ym0
        ld d,0x08
        ld e,0x0F
        call ym0
        ld d,0x0A
        ld e,0x0A
        call ym0
        ld a,45
        ld (ssg_ticks),a
        ret

; ADPCM-A channel 1 plays the drum whose addresses the sample bank holds.
cmd_drum:
        ld a,BANK_SAMPLES
        in a,(0x0A)
        ld hl,drum_addresses
        ld d,0x00
        ld e,0x81               ; stop channel 1 first
        call ym1
        ld d,0x01
        ld e,0x3F
        call ym1
        ld d,0x08
        ld e,0xDF               ; both speakers, full level
        call ym1
        ld d,0x10
        call load_ym1
        ld d,0x18
        call load_ym1
        ld d,0x20
        call load_ym1
        ld d,0x28
        call load_ym1
        ld d,0x00
        ld e,0x01
        call ym1
        ret
load_ym1:
        ld e,(hl)
        inc hl
        jp ym1

; ADPCM-B plays the bell tone once.
cmd_pcm:
        ld a,BANK_SAMPLES
        in a,(0x0A)
        ld hl,pcm_addresses
        ld d,0x10
        ld e,0x01               ; reset
        call ym0
        ld e,0x00
        call ym0
        ld d,0x11
        ld e,0xC0
        call ym0
        ld d,0x12
        call load_ym0
        ld d,0x13
        call load_ym0
        ld d,0x14
        call load_ym0
        ld d,0x15
        call load_ym0
        ld d,0x19
        call load_ym0
        ld d,0x1A
        call load_ym0
        ld d,0x1B
        ld e,0xC0
        call ym0
        ld d,0x10
        ld e,0x80               ; start
        call ym0
        ret
load_ym0:
        ld e,(hl)
        inc hl
        jp ym0

cmd_stop:
        xor a
        ld (seq_playing),a
        ld (ssg_ticks),a
        jp silence

fm_keys_off:
        ld d,0x28
        ld e,0x01
        call ym0
        ld e,0x02
        call ym0
        ld e,0x05
        call ym0
        ld e,0x06
        jp ym0

; 60 Hz tick: sequencer step when due, then the SSG sweep.
tick:   ld a,(seq_playing)
        or a
        jr z,tick_ssg
        ld hl,seq_wait
        dec (hl)
        call z,seq_step
tick_ssg:
        ld a,(ssg_ticks)
        or a
        ret z
        dec a
        ld (ssg_ticks),a
        jr z,ssg_off
        ld hl,(ssg_period)
        dec hl
        dec hl
        ld (ssg_period),hl
        ld d,0x00
        ld e,l
        call ym0
        ld d,0x01
        ld e,h
        jp ym0
ssg_off:
        ld d,0x08
        ld e,0x00
        call ym0
        ld d,0x0A
        jp ym0

; One melody step: duration in ticks (0xFF ends), then a note for each FM channel.
seq_step:
        ld a,BANK_MELODY
        in a,(0x0B)
        ld hl,(seq_ptr)
        ld a,(hl)
        cp 0xFF
        jr z,seq_end
        ld (seq_wait),a
        inc hl
        ld b,0
seq_note:
        ld a,(hl)
        inc hl
        push hl
        push bc
        call play_note
        pop bc
        pop hl
        inc b
        ld a,b
        cp 4
        jr nz,seq_note
        ld (seq_ptr),hl
        ret
seq_end:
        xor a
        ld (seq_playing),a
        jp fm_keys_off

; b = FM channel 0-3 (YM2610 channels 1, 2, 4, 5): the part and register offset it uses.
set_channel:
        ld a,b
        and 1
        inc a
        ld (cur_off),a
        ld a,b
        srl a
        ld (cur_part),a
        ret

; Register d of the current channel's part = e.
ymp:    ld a,(cur_part)
        or a
        jp z,ym0
        jp ym1

; a = note (block << 4 | semitone; 0 rest, 0xFF hold), b = FM channel 0-3.
play_note:
        cp 0xFF
        ret z
        ld c,a
        call set_channel
        ld hl,key_codes
        ld e,b
        ld d,0
        add hl,de
        ld e,(hl)
        ld d,0x28
        call ym0                ; key off
        ld a,c
        or a
        ret z
        and 0x0F
        add a,a
        ld e,a
        ld d,0
        ld hl,fnums
        add hl,de
        ld e,(hl)
        inc hl
        ld a,c
        and 0xF0
        rrca                    ; block << 3
        or (hl)
        push de
        ld e,a
        ld a,(cur_off)
        add a,0xA4              ; the high byte first: the low byte write takes both
        ld d,a
        call ymp
        pop de
        ld a,(cur_off)
        add a,0xA0
        ld d,a
        call ymp
        ld hl,key_codes
        ld e,b
        ld d,0
        add hl,de
        ld a,(hl)
        or 0xF0
        ld e,a
        ld d,0x28
        jp ym0

; The same patch on all four FM channels: algorithm 4, two modulator-carrier pairs.
init_fm:
        ld b,0
init_channel:
        call set_channel
        ld hl,patch
        ld c,0x30
init_register:
        push bc
        ld b,0
init_slot:
        ld a,b
        add a,a
        add a,a
        add a,c
        ld d,a
        ld a,(cur_off)
        add a,d
        ld d,a
        ld e,(hl)
        inc hl
        call ymp
        inc b
        ld a,b
        cp 4
        jr nz,init_slot
        pop bc
        ld a,c
        add a,0x10
        ld c,a
        cp 0xA0
        jr nz,init_register
        ld a,(cur_off)
        add a,0xB0
        ld d,a
        ld e,0x1C               ; feedback 3, algorithm 4
        call ymp
        ld a,(cur_off)
        add a,0xB4
        ld d,a
        ld e,0xC0               ; both speakers
        call ymp
        inc b
        ld a,b
        cp 4
        jr nz,init_channel
        ret

; Slots in register order (operators 1, 3, 2, 4) for registers 0x30 to 0x90.
patch:  defb 0x01, 0x02, 0x01, 0x01     ; detune, multiple
        defb 0x23, 0x2D, 0x10, 0x10     ; total level: operators 2 and 4 are heard
        defb 0x1F, 0x1F, 0x1F, 0x1F     ; attack
        defb 0x08, 0x08, 0x06, 0x06     ; decay
        defb 0x00, 0x00, 0x02, 0x02     ; sustain rate
        defb 0x27, 0x27, 0x37, 0x37     ; sustain level, release
        defb 0x00, 0x00, 0x00, 0x00     ; no SSG envelope
key_codes:
        defb 0x01, 0x02, 0x05, 0x06
fnums:  ; C to B at 8 MHz: f * 2^17 / (8e6 / 144) within one block
        defw 617, 654, 693, 734, 778, 824, 873, 925, 980, 1038, 1100, 1165

        include 'ym2610.inc'

; Bank data above 64 KB, each assembled for the window it is seen through.
        seek 0x10000
        org 0x8000
        defb 'M', '3'
melody: ; ticks, then channels 1, 2, 4, 5 (0 rest, 0xFF hold)
        defb 8, 0x44, 0x40, 0x30, 0x37
        defb 8, 0x47, 0xFF, 0xFF, 0xFF
        defb 8, 0x50, 0xFF, 0xFF, 0xFF
        defb 8, 0x47, 0xFF, 0xFF, 0xFF
        defb 8, 0x45, 0x40, 0x29, 0x34
        defb 8, 0x49, 0xFF, 0xFF, 0xFF
        defb 8, 0x50, 0xFF, 0xFF, 0xFF
        defb 8, 0x49, 0xFF, 0xFF, 0xFF
        defb 8, 0x45, 0x41, 0x25, 0x39
        defb 8, 0x49, 0xFF, 0xFF, 0xFF
        defb 8, 0x50, 0xFF, 0xFF, 0xFF
        defb 8, 0x49, 0xFF, 0xFF, 0xFF
        defb 8, 0x47, 0x42, 0x27, 0x3B
        defb 8, 0x4B, 0xFF, 0xFF, 0xFF
        defb 8, 0x52, 0xFF, 0xFF, 0xFF
        defb 8, 0x4B, 0xFF, 0xFF, 0xFF
        defb 32, 0x50, 0x44, 0x30, 0x47
        defb 8, 0, 0, 0, 0
        defb 0xFF

        seek 0x14000
        org 0xC000
        defb 'M', '2'
drum_addresses: ; start low, start high, end low, end high, in 256-byte units
        defb 0x00, 0x00, 0x0F, 0x00
pcm_addresses:  ; start, end, then delta-N for 22,050 Hz (22050 / 55555 * 65536)
        defb 0x00, 0x10, 0x3F, 0x10, 0x9A, 0x65

        seek 0x16000
        org 0xE000
        defb 'M', '1'

        seek 0x17000
        org 0xF000
        defb 'M', '0'
