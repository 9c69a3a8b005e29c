// bench_ym2610: 10,000,000 records, one at a time as the sound board asks,
// with four FM channels, an SSG tone and an ADPCM-A channel playing.
#include "files/usage.h"
#include "ym2610/ym2610.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>

static const char usage[] =
    "usage: bench_ym2610\n"
    "  times 10,000,000 records with four FM channels, an SSG tone and an ADPCM-A channel playing\n";

constexpr int64_t RECORDS = 10000000;
// 2M nibbles, the longest sample one key-on plays (the end matches in the low
// 20 bits of the address); keyed on again halfway, it lasts the run at 18.5 kHz.
constexpr uint32_t SAMPLE_BYTES = 1u << 20;

class bench_interface : public ym2610_interface {
public:
    uint8_t* rom = nullptr;
    uint8_t sample_memory_read(ym2610_access_class, uint32_t address) override
    {
        return address < SAMPLE_BYTES ? rom[address] : 0;
    }
};

static void reg(ym2610_chip& chip, int part, uint8_t r, uint8_t v)
{
    chip.write(part * 2, r);
    chip.write(part * 2 + 1, v);
}

int main(int argc, char** argv)
{
    if (int status = tool_arguments(argc, argv, usage, 0); status >= 0)
        return status;
    bench_interface intf;
    intf.rom = (uint8_t*)malloc(SAMPLE_BYTES);
    if (!intf.rom) return 1;
    uint32_t x = 12345;
    for (uint32_t i = 0; i < SAMPLE_BYTES; i++) {
        x = x * 1103515245 + 12345;
        intf.rom[i] = (uint8_t)(x >> 16);
    }
    ym2610_chip chip(intf, YM2610_FM_MASK_NEOGEO);
    chip.set_quality(YM2610_QUALITY_NATIVE);
    chip.update_rate();
    chip.reset();

    // FM channels 1, 2, 4, 5: a sustained four-operator voice each, with
    // feedback and different algorithms, keyed on.
    static const int channels[4] = {1, 2, 4, 5};
    for (int i = 0; i < 4; i++) {
        int part = channels[i] / 3, c = channels[i] % 3;
        for (int op = 0; op < 4; op++) {
            uint8_t o = (uint8_t)(op * 4 + c);
            reg(chip, part, 0x30 + o, (uint8_t)(0x10 * op + 1 + op));
            reg(chip, part, 0x40 + o, op == 3 ? 0x00 : 0x20);
            reg(chip, part, 0x50 + o, 0x1F);
            reg(chip, part, 0x60 + o, 0x05);
            reg(chip, part, 0x70 + o, 0x00);  // held for the whole run
            reg(chip, part, 0x80 + o, 0x24);
        }
        reg(chip, part, 0xB0 + c, (uint8_t)(0x30 | (i * 2 + 1)));
        reg(chip, part, 0xB4 + c, 0xC0);
        reg(chip, part, 0xA4 + c, (uint8_t)(0x20 | 0x04));
        reg(chip, part, 0xA0 + c, (uint8_t)(0x10 + i * 0x20));
        reg(chip, 0, 0x28, (uint8_t)(0xF0 | (part << 2) | c));
    }
    // SSG tone A at fixed volume.
    reg(chip, 0, 0x00, 0x40);
    reg(chip, 0, 0x01, 0x01);
    reg(chip, 0, 0x07, 0x3E);
    reg(chip, 0, 0x08, 0x0F);
    // ADPCM-A channel 0 over the whole sample block.
    reg(chip, 1, 0x01, 0x3F);
    reg(chip, 1, 0x08, 0xDF);
    reg(chip, 1, 0x10, 0x00);
    reg(chip, 1, 0x18, 0x00);
    reg(chip, 1, 0x20, (uint8_t)((SAMPLE_BYTES >> 8) - 1));
    reg(chip, 1, 0x28, (uint8_t)(((SAMPLE_BYTES >> 8) - 1) >> 8));

    int64_t sum = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (int half = 0; half < 2; half++) {
        reg(chip, 1, 0x00, 0x01);
        for (int64_t i = 0; i < RECORDS / 2; i++) {
            ym2610_output o;
            chip.generate(&o, 1);
            sum += o.left ^ o.right ^ o.ssg;
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    free(intf.rom);
    printf("records: %ld in %.3f s (checksum %ld)\n", (long)RECORDS, seconds, (long)sum);
    printf("samples_per_second: %.0f\n", RECORDS / seconds);
    return 0;
}
