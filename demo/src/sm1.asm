; sm1.sm1: the system sound program. It keeps the sound chip quiet and answers every
; command with its complement, so the system ROM can see the sound CPU running.
        org 0
        di
        jp start

        defs 0x38-$
        ei
        reti

        defs 0x66-$
        push af
        in a,(PORT_COMMAND)
        cpl
        out (PORT_REPLY),a
        pop af
        retn

start:  ld sp,0xFFFE
        im 1
        call silence
        out (PORT_NMI_ON),a
idle:   jr idle

        include 'ym2610.inc'
