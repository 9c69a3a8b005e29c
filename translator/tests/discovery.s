| The patterns by which 68000 programs reach their code, for the translator's
| discovery tests: assembled at build time, each label's address read back.
| A label says what the translator must make of its address:
|   root_KIND_...  the root of a routine, found first as KIND: vector, header,
|                  calltable, call, table, constant or datapointer;
|   entry_...      an entry of some routine;
|   data_...       no entry, and no routine translates an instruction there.
| The data_ labels hold bytes that decode as code where that matters, so that
| only the rule under test keeps them out.
        .equ    RAM, 0x100000           | work RAM: slots the program fills at run time
        .equ    OUTSIDE, 0x400000       | no code region

        .section .p1,"ax"
        .long   0x10F300
        .long   root_vector_start
        .long   data_vector_illegal     | vectors that are data: an illegal opcode,
        .long   data_vector_padding     | padding,
        .long   data_vector_odd+1       | an odd address,
        .long   OUTSIDE                 | and one outside the regions
        .long   data_vector_into_padding
        .rept   25
        .long   0
        .endr
        .long   root_vector_trap0       | TRAP #0
        .rept   31
        .long   0
        .endr

        .org    0x100
        .ascii  "NEO-GEO"
        .byte   0
        .org    0x122
root_header_user:
        jmp     root_call_user

        .org    0x200
| The reset code calls each pattern in turn.
root_vector_start:
        jsr     root_call_switch_o2
        jsr     root_call_switch_os
        jsr     root_call_rodata_table
        jsr     root_call_through_d0
        jsr     root_call_based_words
        jsr     root_call_pc_words
        jsr     root_call_long_table
        jsr     root_call_push_return
        jsr     root_call_pea
        jsr     root_call_branch_list
        jsr     root_call_based_branch_list
        jsr     root_call_ram_handlers
        jsr     root_call_register_argument
        jsr     root_call_data_through_register
        jsr     root_call_print_texts
        jsr     root_call_copied_table
        jsr     root_call_rom_struct
        jsr     root_call_arithmetic
        jsr     root_call_named_data
        jsr     root_call_holds_code_words
        jsr     root_call_bound
        jsr     root_call_into_padding
        trap    #0
entry_after_trap:
        bra.s   root_vector_start

root_call_user:
        rts
root_vector_trap0:
        rte

| gcc -O2's switch: word offsets from the table, read with the index scaled
| by ADD.L and added to the base of JMP (2,PC,Dn.W), which is the table.
root_call_switch_o2:
        move.l  4(sp),d0
        moveq   #3,d1
        cmp.l   d0,d1
        bcs.s   1f
        add.l   d0,d0
        move.w  data_switch_o2(pc,d0.l),d0
        jmp     2(pc,d0.w)
data_switch_o2:
        .word   root_table_o2_case0-data_switch_o2, root_table_o2_case1-data_switch_o2
        .word   root_table_o2_case2-data_switch_o2, root_table_o2_case1-data_switch_o2
root_table_o2_case0:
        moveq   #11,d0
        rts
root_table_o2_case1:
        moveq   #7,d0
        rts
root_table_o2_case2:
        moveq   #5,d0
1:      rts

| gcc -Os's: the same dispatch, the cases sharing one return.
root_call_switch_os:
        move.l  4(sp),d0
        add.l   d0,d0
        move.w  data_switch_os(pc,d0.l),d0
        jmp     2(pc,d0.w)
data_switch_os:
        .word   root_table_os_case0-data_switch_os, root_table_os_case1-data_switch_os
root_table_os_case0:
        moveq   #1,d0
1:      rts
root_table_os_case1:
        moveq   #2,d0
        bra.s   1b

| gcc's call through a const array of function pointers.
root_call_rodata_table:
        move.l  4(sp),d0
        add.l   d0,d0
        add.l   d0,d0
        lea     data_rodata_table,a0
        move.l  (a0,d0.l),a0
        jmp     (a0)

| A code address passed through registers.
root_call_through_d0:
        move.l  #root_constant_via_d0,d0
        movea.l d0,a0
        jsr     (a0)
        rts

| Word offsets from an address register, with the same register as JMP's base.
root_call_based_words:
        lea     data_based_words(pc),a0
        add.w   d0,d0
        move.w  (a0,d0.w),d0
        jmp     (a0,d0.w)

| Hand-written: word offsets from the table, read and jumped to PC-relative.
root_call_pc_words:
        add.w   d0,d0
        move.w  data_pc_words(pc,d0.w),d0
        jmp     data_pc_words(pc,d0.w)
data_pc_words:
        .word   root_table_pc0-data_pc_words, root_table_pc1-data_pc_words, 1

| Longs through an absolute base, the index scaled by LSL.
root_call_long_table:
        lea     data_long_table,a0
        lsl.w   #2,d0
        movea.l (a0,d0.w),a0
        jmp     (a0)

| Push-and-return dispatch.
root_call_push_return:
        lea     data_push_table(pc),a0
        lsl.w   #2,d0
        move.l  (a0,d0.w),-(sp)
        rts

| A return address pushed by PEA for a jump elsewhere, and a PEA and RTS.
root_call_pea:
        pea     root_constant_pea_return(pc)
        jmp     (a1)
root_constant_pea_return:
        pea     root_constant_pea_rts(pc)
        rts

| A list of branches, entered at a computed offset: PC-relative...
root_call_branch_list:
        add.w   d0,d0
        add.w   d0,d0
        jmp     2(pc,d0.w)
root_table_list0:
        bra.w   list_body0
root_table_list1:
        bra.w   list_body1
        .word   0
list_body0:
        moveq   #0,d0
        rts
list_body1:
        moveq   #1,d0
        rts

| ...and from an address register.
root_call_based_branch_list:
        lea     root_table_blist0(pc),a0
        jmp     (a0,d0.w)
root_table_blist0:
        bra.s   1f
root_table_blist1:
        bra.s   2f
        .word   0
1:      rts
2:      moveq   #2,d0
        rts

| Handlers written into RAM at start-up and called later.
root_call_ram_handlers:
        move.l  #root_constant_ram_handler,RAM
        movea.l RAM,a0
        jsr     (a0)
        rts

| A code address handed to a subroutine in a register.
root_call_register_argument:
        lea     root_constant_callback(pc),a1
        bsr.s   1f
        rts
1:      move.l  a1,RAM+4
        rts

| A LEA target the routine reads through is data, though its bytes decode.
root_call_data_through_register:
        lea     data_read_through(pc),a0
        move.b  (a0)+,d0
        rts

| Texts handed to a print routine in a register, which reads through it, or
| hands it on to one that does: data, though their bytes decode.
root_call_print_texts:
        lea     data_text_printed(pc),a0
        bsr.w   root_call_print
        lea     data_text_handed_on(pc),a1
        bsr.w   root_call_print_from_a1
        rts
root_call_print:
        move.b  (a0)+,d0
        bne.s   root_call_print
        rts
root_call_print_from_a1:
        movea.l a1,a0
        jmp     root_call_print

| Handlers copied from a table in ROM to RAM, then called from there: the
| table's longs are found as data pointers.
root_call_copied_table:
        lea     data_copied_table,a0
        lea     RAM+8,a1
1:      move.l  (a0)+,(a1)+
        bne.s   1b
        movea.l RAM+8,a0
        jmp     (a0)

| A callback read from a structure in ROM.
root_call_rom_struct:
        lea     data_rom_struct,a0
        movea.l 4(a0),a1
        jsr     (a1)
        rts

| An address found by adding a constant to a known one.
root_call_arithmetic:
        lea     root_table_o2_case0(pc),a0
        adda.w  #root_constant_arithmetic-root_table_o2_case0,a0
        jmp     (a0)

| Constants that name no code: an illegal opcode, padding, code that runs
| into padding, an odd address, the middle of an instruction, outside, code
| that branches to an illegal opcode, and code that calls an odd address.
root_call_named_data:
        move.l  #data_named_illegal,RAM
        move.l  #data_named_padding,RAM
        move.l  #data_named_into_padding,RAM
        move.l  #data_named_odd+1,RAM
        move.l  #data_named_middle,RAM
        move.l  #OUTSIDE,RAM
        move.l  #data_named_branches_to_illegal,RAM
        move.l  #data_named_calls_odd,RAM
        move.l  #entry_named_code,RAM   | code another routine translates: an entry there
        rts
root_call_holds_code_words:
        move.l  #0x70014E75,d1          | moveq #1,d0; rts inside the immediate
entry_named_code:
        rts
        .equ    data_named_middle, root_call_holds_code_words+2

| A straight run longer than the bound: the rest is left to the interpreter.
root_call_bound:
        bra.w   bound_run
bound_run:
        .rept   1024
        addq.w  #1,d0
        .endr
data_past_bound:
        addq.w  #1,d0
        rts

| Code that falls into padding stops there.
root_call_into_padding:
        tst.w   d0
        bne.s   1f
        rts
1:      moveq   #3,d0
data_padding_after_code:
        .rept   16
        .word   0
        .endr
        rts

| Called only through the tables and constants above.
root_constant_via_d0:
        rts
root_constant_pea_rts:
        rts
root_constant_ram_handler:
        rts
root_constant_callback:
        rts
root_constant_arithmetic:
        rts
root_table_long0:
        rts
root_table_long1:
        rts
root_table_push0:
        rts
root_table_push1:
        rts
root_table_rodata0:
        moveq   #0,d0
        rts
root_table_rodata1:
        moveq   #1,d0
        rts
root_datapointer_copied0:
        rts
root_datapointer_copied1:
        rts
root_constant_rom_callback:
        rts
root_table_based0:
        rts
root_table_based1:
        rts
root_table_pc0:
        rts
root_table_pc1:
        rts

| The data, laid out as a program's would be.
data_based_words:
        .word   root_table_based0-data_based_words, root_table_based1-data_based_words, 1
data_long_table:
        .long   root_table_long0, root_table_long1, 1
data_push_table:
        .long   root_table_push0, root_table_push1, 1
data_rodata_table:
        .long   root_table_rodata0, root_table_rodata1, 1
data_copied_table:
        .long   root_datapointer_copied0, root_datapointer_copied1, 0
data_rom_struct:
        .long   7, root_constant_rom_callback
data_read_through:
        moveq   #1,d0
        rts
data_text_printed:
        moveq   #1,d0
        rts
data_text_handed_on:
        moveq   #2,d0
        rts
data_named_illegal:
        .word   0x7001, 0x4AFC, 0x4E75  | moveq; illegal; rts
data_named_padding:
        .rept   16
        .word   0
        .endr
        .word   0x4E75
data_named_into_padding:
        .word   0x7001
        .rept   16
        .word   0xFFFF
        .endr
        .word   0x4E75
data_named_branches_to_illegal:
        .word   0x4A40, 0x6702, 0x4E75, 0x4AFC  | tst.w d0; beq.s *+4; rts; illegal
data_named_calls_odd:
        .word   0x4EB9, 0x0000, 0x1001, 0x4E75  | jsr ($1001).l; rts
data_named_odd:
        .word   0x4E75, 0x4E75
data_vector_illegal:
        .word   0x4AFC, 0x4E73
data_vector_padding:
        .rept   16
        .word   0
        .endr
        .word   0x4E73
data_vector_odd:
        .word   0x4E73, 0x4E73
data_vector_into_padding:
        .word   0x7001
        .rept   16
        .word   0
        .endr
        .word   0x4E73

| The system ROM: its vectors and its call table of JMPs.
        .section .sys,"ax"
        .long   0x10F300
        .long   root_vector_sys_reset
        .rept   62
        .long   0
        .endr
        .org    0x402
root_calltable_service0:
        jmp     (root_call_service0).l
root_calltable_service1:
        jmp     (root_call_service1).l
root_vector_sys_reset:
        jmp     (0x122).l
root_call_service0:
        rts
root_call_service1:
        moveq   #1,d0
        rts
