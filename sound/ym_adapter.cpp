// The YM2610 seen from the sound board: its two timers modelled exactly in Z80
// time, the chip behind the neogeo_ym adapter (which answers its V ROM reads), and
// the ring of output frames the frame loop pulls from.
#include <algorithm>
#include <climits>
#include <cstring>
#include "sound/sound_internal.h"
#include "ym2610/ym2610.h"

ym_register_state ym_regs;
int64_t ym_timer_next_expiry = INT64_MAX;
audio_ring_state audio_ring;

namespace {

const uint8_t fm_channel_mask = YM2610_FM_MASK_NEOGEO;
const int64_t timer_a_tstates_per_count = YM2610_TIMER_A_CLOCKS / YM2610_CLOCKS_PER_TSTATE;  // 72
const int64_t timer_b_tstates_per_count = YM2610_TIMER_B_CLOCKS / YM2610_CLOCKS_PER_TSTATE;  // 1,152

// The sound adapter: forwards to the chip and serves its sample reads from the
// V ROM pieces, which both ADPCM units see as one space in file order.
class neogeo_ym : public ym2610_interface {
public:
    neogeo_ym() : chip(*this, fm_channel_mask) {}

    uint8_t sample_memory_read(ym2610_access_class access, uint32_t address) override
    {
        if (access != YM2610_ACCESS_ADPCM_A && access != YM2610_ACCESS_ADPCM_B)
            return 0;
        uint64_t at = address;
        for (int i = 0; i < v_rom_count; i++) {
            if (at < v_rom_sizes[i])
                return v_rom_pieces[i][at];
            at -= v_rom_sizes[i];
        }
        return 0;
    }

    ym2610_chip chip;
    const uint8_t* v_rom_pieces[YM_MAX_V_ROMS] = {};
    uint64_t v_rom_sizes[YM_MAX_V_ROMS] = {};
    int32_t v_rom_count = 0;
};

neogeo_ym* ym_instance;

int64_t timer_a_period()
{
    int64_t count = int64_t(ym_regs.regs[0][0x24]) << 2 | (ym_regs.regs[0][0x25] & 3);
    return (1024 - count) * timer_a_tstates_per_count;
}

int64_t timer_b_period()
{
    return (256 - int64_t(ym_regs.regs[0][0x26])) * timer_b_tstates_per_count;
}

// Advances one timer by whole periods past now; the flag is set only while enabled.
void advance_timer(int64_t* expiry, int64_t period, int enabled, uint8_t flag)
{
    if (*expiry > z80_clock)
        return;
    while (*expiry <= z80_clock) {
        *expiry += period;
        if (enabled)
            ym_regs.ym_timer_flags |= flag;
    }
}

// Load bit rising: start from now; staying set: keep running; clear: stop.
void load_timer(int64_t* expiry, int64_t period, int load, int was_loaded)
{
    if (!load)
        *expiry = INT64_MAX;
    else if (!was_loaded)
        *expiry = z80_clock + period;
}

void note_next_expiry()
{
    ym_timer_next_expiry = std::min(ym_regs.timer_a_expiry, ym_regs.timer_b_expiry);
}

}  // namespace

void ym_timers_advance()
{
    uint8_t control = ym_regs.ym_timer_control;
    advance_timer(&ym_regs.timer_a_expiry, timer_a_period(), control & 0x04, 0x01);
    advance_timer(&ym_regs.timer_b_expiry, timer_b_period(), control & 0x08, 0x02);
    note_next_expiry();
}

void ym_timers_reset()
{
    memset(&ym_regs, 0, sizeof ym_regs);
    ym_regs.timer_a_expiry = INT64_MAX;
    ym_regs.timer_b_expiry = INT64_MAX;
    note_next_expiry();
}

void ym_write_timer_control(uint8_t value)
{
    uint8_t old = ym_regs.ym_timer_control;
    load_timer(&ym_regs.timer_a_expiry, timer_a_period(), value & 0x01, old & 0x01);
    load_timer(&ym_regs.timer_b_expiry, timer_b_period(), value & 0x02, old & 0x02);
    if (value & 0x10)
        ym_regs.ym_timer_flags &= uint8_t(~0x01);
    if (value & 0x20)
        ym_regs.ym_timer_flags &= uint8_t(~0x02);
    ym_regs.ym_timer_control = value;
    note_next_expiry();
}

void ym_create(uint8_t* const* v_roms, const uint64_t* v_sizes, int count)
{
    if (!ym_instance)
        ym_instance = new neogeo_ym();
    int used = count < YM_MAX_V_ROMS ? count : YM_MAX_V_ROMS;
    if (used < 0)
        used = 0;
    for (int i = 0; i < used; i++) {
        ym_instance->v_rom_pieces[i] = v_roms[i];
        ym_instance->v_rom_sizes[i] = v_sizes[i];
    }
    ym_instance->v_rom_count = used;
    ym_instance->chip.set_quality(YM2610_QUALITY_NATIVE);
    ym_instance->chip.update_rate();
    ym_instance->chip.reset();
}

void ym_reset()
{
    if (ym_instance)
        ym_instance->chip.reset();
}

void ym_write(int offset, uint8_t data)
{
    if (ym_instance)
        ym_instance->chip.write(uint32_t(offset & 3), data);
}

uint8_t ym_read(int offset)
{
    return ym_instance ? ym_instance->chip.read(uint32_t(offset & 3)) : 0;
}

int16_t ym_mix(int32_t channel, int32_t ssg)
{
    int32_t value = channel + ssg;
    return int16_t(value < -32768 ? -32768 : value > 32767 ? 32767 : value);
}

void ym_generate(int16_t (*frames)[2], uint64_t count)
{
    for (uint64_t i = 0; i < count; i++) {
        ym2610_output record = {0, 0, 0};
        if (ym_instance)
            ym_instance->chip.generate(&record, 1);
        frames[i][0] = ym_mix(record.left, record.ssg);
        frames[i][1] = ym_mix(record.right, record.ssg);
    }
}

// Chunks end at the array's end; when more frames are due than the ring holds,
// the newest replace the oldest.
void audio_ring_fill()
{
    int64_t target = z80_clock / TSTATES_PER_SAMPLE;
    while (audio_ring.samples_made < target) {
        uint64_t position = (audio_ring.read_index + audio_ring.fill) % AUDIO_RING_FRAMES;
        uint64_t due = uint64_t(target - audio_ring.samples_made);
        uint64_t n = due < AUDIO_RING_FRAMES - position ? due : AUDIO_RING_FRAMES - position;
        ym_generate(audio_ring.frames + position, n);
        audio_ring.samples_made += int64_t(n);
        audio_ring.fill += n;
        if (audio_ring.fill > AUDIO_RING_FRAMES) {
            audio_ring.read_index = (audio_ring.read_index + audio_ring.fill) % AUDIO_RING_FRAMES;
            audio_ring.fill = AUDIO_RING_FRAMES;
        }
    }
}

void sound_shutdown()
{
}
