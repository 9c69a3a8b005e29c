| CPU-bound 68000 program for bench_m68k: register ALU, moves through (An),
| (An)+, -(An) and d16(An), a DBcc loop, BSR/RTS, BTST and an occasional MULU.
| Loaded at 0x1000; it never ends, the benchmark stops it by its cycle budget.
        .text
        .globl  _start
_start:
        moveq   #0,%d0
        moveq   #1,%d1
        move.l  #0x12345,%d2
        moveq   #0,%d5
        lea     0x100000,%a1
outer:
        movea.l %a1,%a0
        move.w  #199,%d7
inner:
        add.l   %d1,%d0
        eor.w   %d0,%d2
        move.l  %d0,(%a0)+
        move.w  %d2,-(%a0)
        move.w  (%a0)+,%d3
        move.l  %d2,8(%a0)
        move.l  8(%a0),%d4
        move.w  (%a0),%d6
        sub.w   %d3,%d4
        lsl.w   #2,%d4
        btst    #3,%d0
        beq.s   1f
        addq.w  #1,%d5
1:      bsr.s   mix
        and.w   #0xFF,%d4
        dbra    %d7,inner
        mulu.w  #1234,%d4
        add.l   %d4,%d5
        bra.s   outer
mix:
        move.w  %d4,%d6
        not.w   %d6
        cmp.w   %d6,%d4
        bne.s   2f
        addq.l  #1,%d5
2:      rts
