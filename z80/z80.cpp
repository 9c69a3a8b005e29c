// Reset, the instruction step with interrupt acceptance, NMI and operand fetch.
#include "z80/z80_internal.h"

// Acceptance costs, on top of whatever the step's instruction took.
constexpr unsigned Z80_NMI_TSTATES = 11;
constexpr unsigned Z80_IM0_TSTATES = 11;  // the opcode on the bus adds its own count
constexpr unsigned Z80_IM1_TSTATES = 13;
constexpr unsigned Z80_IM2_TSTATES = 19;
constexpr uint16_t Z80_NMI_VECTOR = 0x0066;
constexpr uint16_t Z80_IM1_VECTOR = 0x0038;

void z80_reset(z80_cpu *cpu)
{
    *cpu = z80_cpu{};  // callbacks, context, counters and registers zero
    cpu->sp = 0xFFFF;
    cpu->a = 0xFF;
    cpu->flag_bits = 0xFF;
}

void z80_raise_nmi(z80_cpu *cpu)
{
    cpu->status_bits.nmi_pending = 1;
    z80_note_end_work(cpu);
}

void z80_end_run(z80_cpu *cpu)
{
    cpu->deadline = 0;
    z80_note_end_work(cpu);
}

uint16_t z80_fetch_word(z80_cpu *cpu)
{
    return z80_fetch_operand_word(cpu);
}

static void accept_irq(z80_cpu *cpu)
{
    z80_status &st = cpu->status_bits;
    st.iff1 = 0;
    st.iff2 = 0;
    st.halted = 0;
    st.irq_pending = 0;
    z80_count_r(cpu);
    switch (cpu->im) {
    case 1:
        cpu->cyc += Z80_IM1_TSTATES;
        z80_push(cpu, cpu->pc);
        cpu->pc = cpu->wz = Z80_IM1_VECTOR;
        break;
    case 2: {
        cpu->cyc += Z80_IM2_TSTATES;
        uint16_t table = uint16_t(cpu->i << 8 | cpu->irq_data);
        uint16_t vector = z80_read_word(cpu, table);
        z80_push(cpu, cpu->pc);
        cpu->pc = cpu->wz = vector;
        break;
    }
    default:
        // The device's byte runs as an opcode; an RST or CALL pushes PC itself.
        cpu->cyc += Z80_IM0_TSTATES;
        z80_execute_main(cpu, cpu->irq_data);
        break;
    }
}

// The end of a step (the instruction itself is in z80_main.cpp): the EI delay,
// then at most one interrupt. True when an interrupt was accepted.
bool z80_finish_step(z80_cpu *cpu)
{
    z80_status &st = cpu->status_bits;
    // The instruction after EI always runs before any interrupt, NMI included.
    if (cpu->ei_delay) {
        if (--cpu->ei_delay == 0) {
            st.iff1 = 1;
            st.iff2 = 1;
        }
        return false;
    }
    if (st.nmi_pending) {
        st.nmi_pending = 0;
        st.iff1 = 0;
        st.halted = 0;
        z80_count_r(cpu);
        cpu->cyc += Z80_NMI_TSTATES;
        z80_push(cpu, cpu->pc);
        cpu->pc = cpu->wz = Z80_NMI_VECTOR;
        return true;
    }
    if (st.iff1 && st.irq_pending) {
        accept_irq(cpu);
        return true;
    }
    return false;
}
