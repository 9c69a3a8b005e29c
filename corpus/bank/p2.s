| 913-p2.sp2 of the bank set: two 1 MB banks, each with a routine at window address
| 0x200100 that sums the bank's eight words. The code refers to nothing by absolute
| address, so bank 1's copy, assembled 1 MB higher, runs where the window shows it.
| The banks differ in their numbers and in one instruction: bank 1 calls the routine
| after the table, bank 0 has a NOP there. So the translator, which reads bank 0,
| finds that routine and the return from it only through a list, and a run that
| interprets bank 1 lists them, with the entry and the loop (a backward branch).
        .macro  bank index, base
        .org    \index * 0x100000 + 0x100
        moveq   #0,d0
        lea     3f(pc),a0
        moveq   #7,d1
1:      add.w   (a0)+,d0
        dbra    d1,1b
        .if     \index
        bsr.s   2f                      | more than 10 bytes on: a run lists it
        .else
        nop
        .endif
        rts
3:      .word   \base+1, \base+2, \base+3, \base+4, \base+5, \base+6, \base+7, \base+8
2:      eori.w  #\base,d0               | the bank's mark
        rts
        .endm

        .text
        bank    0, 0x0100
        bank    1, 0x0A00
