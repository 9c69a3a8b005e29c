| Small 68000 programs for the translated-code edge tests, assembled and
| translated at build time. Every case_ label is a root: the build lists them
| in the entry file it hands the translator. The tests set the registers and
| memory, then run a case natively and in the interpreter kit. By convention
| A6 holds an address with no routine, so "jmp (a6)" leaves a case at once,
| and the stack holds that address too, for the cases that end in rts.
        .text
        .globl  _start
_start: rts

| A budget-tested loop whose head is the root: 22 cycles a round.
case_loop:
        move.w  d0,(a4)
        subq.b  #1,d1
        bne.s   case_loop
        rts

| Straight code, then a loop head that becomes an entry of the same routine.
case_ab:
        moveq   #5,d2
        moveq   #0,d3
ab_loop:
        addq.w  #1,d3
        subq.w  #1,d2
        bne.s   ab_loop
        rts

| Forward branches only: no budget test anywhere.
case_forward:
        tst.w   d0
        beq.s   1f
        moveq   #1,d1
1:      bra.s   2f
        moveq   #2,d1
2:      bne.s   3f
        addq.w  #1,d2
3:      rts

| Slow-path writes that change the map: the bank register switches the
| window page the next read sees, and the latch opens page 0x40 for writes
| between the two words of one long write.
case_bank:
        move.w  (a0),d0
        move.b  d1,(a1)
        move.w  (a0),d2
        move.l  d3,(a2)
        rts

| Status-register writes end the block; the instruction after each is an entry.
case_sr:
        move.w  #0x2700,sr
sr_next:
        moveq   #0,d0
        andi.w  #0xF8FF,sr
sr_after:
        ori.b   #0x10,ccr
        move.w  sr,d1
        rts

case_rte:
        rte
case_usp:
        move.l  usp,a2
        move.l  a3,usp
        jmp     (a6)

| Exceptions.
case_illegal:
        illegal
case_undefined:
        .word   0x4E7A                  | MOVEC: a later processor's instruction
case_linea:
        bra.w   1f
1:      .word   0xA123
case_linef:
        .word   0xFFFF
case_linef_untimed:
        .word   0xF000                  | a coprocessor encoding of later processors
case_divu_zero:
        divu.w  d3,d6
        rts
case_divs_zero:
        divs.w  -(a1),d6
        rts
case_chk:
        chk.w   (a0),d7
        rts
case_trap:
        trap    #3
case_trapv:
        trapv
        rts

| DBcc branching back to itself.
case_dbne:
        dbne    d0,case_dbne
        rts
case_dbra:
        dbra    d0,case_dbra
        rts

| MOVEM in both directions.
case_movem_predec:
        movem.l d0-d3,-(a0)
        jmp     (a6)
case_movem_push_all:
        movem.l d0-d7/a0-a7,-(a7)
        jmp     (a6)
case_movem_pop_all:
        movem.l (a7)+,d0-d7/a0-a7
        jmp     (a6)
case_movem_push_words:
        movem.w d0-d1,-(a7)
        jmp     (a6)
case_movem_pop_words:
        movem.w (a7)+,d0-d1
        jmp     (a6)

| Addressing: odd addresses, byte steps of A7, the order of long writes.
case_odd:
        move.w  (a0),d0
        move.w  d1,(a1)
        move.l  (a2),d2
        jmp     (a6)
case_long_writes:
        move.l  d0,-(a2)
        move.l  d0,(a3)+
        jmp     (a6)
case_byte_stack:
        move.b  d0,-(a7)
        move.b  (a7)+,d1
        jmp     (a6)
case_clr_unmapped:
        clr.w   4(a1)
        jmp     (a6)
case_addq_a7:
        addq.w  #2,a7
        jmp     (a6)
case_subq_a7:
        subq.w  #2,a7
        jmp     (a6)

| Calls, returns and jumps.
case_bsr:
        bsr.w   case_rts
case_jsr_a7:
        jsr     (a7)
case_pea:
        pea     0x10(a0)
        jmp     (a6)
case_rts:
        rts
case_odd_bra:
        .word   0x6001                  | BRA.S to an odd address

| Rules of single instructions.
case_addq_byte:
        addq.b  #1,4(a5)
        jmp     (a6)
case_subq_word:
        subq.w  #1,d0
        jmp     (a6)
case_muls:
        muls.w  #7,d0
        jmp     (a6)
case_divu_imm:
        divu.w  #3,d0
        jmp     (a6)
case_divs:
        divs.w  d3,d6
        jmp     (a6)
case_abcd:
        abcd    d4,d6
        jmp     (a6)
case_ror:
        ror.w   d1,d0
        jmp     (a6)
case_roxr:
        roxr.b  d1,d0
        jmp     (a6)
case_asr_reg:
        asr.w   d1,d0
        jmp     (a6)
case_lsr8:
        lsr.w   #8,d0
        jmp     (a6)
case_btst:
        btst    #5,d0
        jmp     (a6)
case_bset:
        bset    d5,(a5)+
        jmp     (a6)
case_addx:
        addx.b  -(a4),-(a3)
        jmp     (a6)
