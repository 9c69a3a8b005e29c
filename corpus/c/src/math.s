| 32-bit multiply and divide for the C code: the 68000 multiplies 16 by 16 bits and
| divides 32 by 16, and the toolchain's own helpers are built for the 68020. Called
| with both operands on the stack, the result in d0; d0-d1/a0-a1 are the caller's.

        .text
        .globl  __mulsi3, __udivsi3, __umodsi3, __divsi3, __modsi3

| a * b = al * bl + ((ah * bl + al * bh) << 16), mod 2^32.
__mulsi3:
        move.w  4(sp),d0
        mulu.w  10(sp),d0               | ah * bl
        move.w  8(sp),d1
        mulu.w  6(sp),d1                | bh * al
        add.w   d1,d0
        swap    d0
        clr.w   d0
        move.w  6(sp),d1
        mulu.w  10(sp),d1               | al * bl
        add.l   d1,d0
        rts

__udivsi3:
        movem.l d2-d3,-(sp)
        move.l  12(sp),d0
        move.l  16(sp),d1
        bsr.s   udivmod
        movem.l (sp)+,d2-d3
        rts

__umodsi3:
        movem.l d2-d3,-(sp)
        move.l  12(sp),d0
        move.l  16(sp),d1
        bsr.s   udivmod
        move.l  d1,d0
        movem.l (sp)+,d2-d3
        rts

| The quotient takes the sign of a ^ b.
__divsi3:
        movem.l d2-d4,-(sp)
        move.l  16(sp),d0
        move.l  20(sp),d1
        move.l  d0,d4
        eor.l   d1,d4
        bsr.s   divide_magnitudes
        tst.l   d4
        bpl.s   1f
        neg.l   d0
1:      movem.l (sp)+,d2-d4
        rts

| The remainder takes the sign of a.
__modsi3:
        movem.l d2-d4,-(sp)
        move.l  16(sp),d0
        move.l  20(sp),d1
        move.l  d0,d4
        bsr.s   divide_magnitudes
        move.l  d1,d0
        tst.l   d4
        bpl.s   1f
        neg.l   d0
1:      movem.l (sp)+,d2-d4
        rts

divide_magnitudes:
        tst.l   d0
        bpl.s   1f
        neg.l   d0
1:      tst.l   d1
        bpl.s   udivmod
        neg.l   d1
| d0 / d1: the quotient in d0, the remainder in d1; uses d2, d3 and a1.
udivmod:
        cmpi.l  #0xFFFF,d1
        bhi.s   2f
        | a 16-bit divisor: the high word first, its remainder carried into the low word
        move.l  d0,d2
        clr.w   d2
        swap    d2
        divu.w  d1,d2                   | remainder:quotient of the high word
        movea.l d2,a1
        move.w  d0,d2
        divu.w  d1,d2                   | remainder:quotient of the low word
        move.l  a1,d0
        swap    d0
        move.w  d2,d0                   | both quotient words
        clr.w   d2
        swap    d2
        move.l  d2,d1
        rts
        | a wider divisor: one quotient bit a step
2:      moveq   #0,d2
        moveq   #31,d3
3:      add.l   d0,d0
        addx.l  d2,d2
        bcs.s   4f                      | past 32 bits: surely not below the divisor
        cmp.l   d1,d2
        bcs.s   5f
4:      sub.l   d1,d2
        addq.l  #1,d0
5:      dbra    d3,3b
        move.l  d2,d1
        rts
