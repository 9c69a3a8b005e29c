// Renders a worst-case frame and a typical frame many times and prints the
// time per frame (the best of many rounds of 10 frames, so that other work on the machine does not count). Worst case: 96 zoomed, shrunk,
// flipped, animated sprites on every line (the other 285 sprites placed
// below the picture), a full banked fix layer, and a sprite moved before
// every frame so the per-frame sprite lists are rebuilt as in a game.
// Typical: a playfield of 21 chained columns, 60 small sprites and a sparse
// text layer.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/usage.h"
#include "video/video.h"
#include "video/video_internal.h"

namespace {

const char usage[] =
    "usage: bench_render [FRAMES [fast-only]]\n"
    "  times a worst-case and a typical frame, the best of rounds of 10 frames\n"
    "  FRAMES      frames of each scene (default 2000)\n"
    "  fast-only   only the fastest pixel loops this processor has\n";

uint32_t frame[FRAME_WIDTH * FRAME_HEIGHT];

uint32_t rng_state = 12345;
uint32_t rng()
{
    rng_state = rng_state * 1103515245u + 12345u;
    return rng_state >> 8;
}

void setup_graphics()
{
    std::vector<uint8_t> sprite(8192 * 128), s_rom(4 * 4096 * 32), sfix(131072), zoom(65536);
    for (uint8_t& b : sprite)
        b = uint8_t(rng());
    for (uint8_t& b : s_rom)
        b = uint8_t(rng());
    for (uint8_t& b : sfix)
        b = uint8_t(rng());
    // A plausible zoom ROM: zoomY + 1 of the 256 lines spread over the sprite's upper half.
    for (int zy = 0; zy < 256; zy++)
        for (int n = 0; n < 256; n++)
            zoom[zy * 256 + n] = uint8_t(n <= zy ? n * 256 / (zy + 1) : 255);
    video_init(sprite.data(), sprite.size(), s_rom.data(), s_rom.size(), sfix.data(), sfix.size(), zoom.data(),
               zoom.size(), 2);
    for (int i = 0; i < 8192; i++) {
        palette_set_bank(i >> 12);
        palette_write(0x400000 + 2 * (i & 4095), uint16_t(rng()));
    }
    palette_set_bank(0);
    video_select_fix(0);
}

void set_sprite(int s, int x, int y, int height, int shrink, int zoom)
{
    vram[0x8000 + s] = uint16_t(shrink << 8 | zoom);
    vram[0x8200 + s] = uint16_t(y << 7 | height);
    vram[0x8400 + s] = uint16_t(x << 7);
}

void fill_tiles(int s, int attributes_extra)
{
    for (int n = 0; n < 32; n++) {
        vram[64 * s + 2 * n] = uint16_t(rng());
        vram[64 * s + 2 * n + 1] = uint16_t((rng() & 0xFF00) | attributes_extra);
    }
}

void worst_case_scene()
{
    std::memset(vram, 0, sizeof vram);
    // Sprites 0-95 cover every line: tall, zoomed, shrink 12-15, flipped, some animated.
    for (int s = 0; s < 96; s++) {
        set_sprite(s, (s * 37) % 320, 0, 33, 15 - (s & 3), 191);
        fill_tiles(s, (s & 3) | ((s & 4) << 1));
    }
    // The rest lie below the picture: listed per frame, never drawn.
    for (int s = 96; s < 381; s++) {
        set_sprite(s, s % 320, 200, 2, 15, 255);
        fill_tiles(s, 0);
    }
    // Every fix cell drawn from the banked game tiles.
    for (int c = 0; c < 40; c++)
        for (int r = 0; r < 32; r++)
            vram[0x7000 + 32 * c + r] = uint16_t(rng());
    for (int i = 0; i < 7 * 32; i++)
        vram[0x7500 + i] = uint16_t(rng());
    lspc_state.anim_counter = 5;
}

void typical_scene()
{
    std::memset(vram, 0, sizeof vram);
    // A playfield: 21 chained columns of 32 tiles across the screen.
    set_sprite(0, 500, 0, 32, 15, 255);
    fill_tiles(0, 0);
    for (int s = 1; s < 21; s++) {
        vram[0x8000 + s] = 0x0F00;
        vram[0x8200 + s] = 0x40;
        fill_tiles(s, 0);
    }
    // 60 small sprites, one or two tiles tall, some flipped.
    for (int s = 21; s < 81; s++) {
        set_sprite(s, int(rng() % 320), 512 - 16 - int(rng() % 224), 1 + (s & 1), 15, 255);
        fill_tiles(s, s & 1);
    }
    // A sparse text layer: a score line and a few words.
    for (int c = 0; c < 40; c++)
        for (int r = 0; r < 32; r++)
            vram[0x7000 + 32 * c + r] = (r == 3 || (r == 20 && c > 10 && c < 30)) ? uint16_t(rng()) : 0x0020;
}

double time_frames(int frames)
{
    auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; f++) {
        vram[0x8400 + 380] ^= 0x80;  // a sprite moves: the lists are rebuilt as in a game
        for (int line = 0; line < FRAME_HEIGHT; line++)
            render_line(line, frame + FRAME_WIDTH * line);
    }
    auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count() / frames;
}

// Best of several rounds, so a busy machine does not inflate the figure.
double best_ms(int frames, int rounds)
{
    double best = 1e9;
    for (int r = 0; r < rounds; r++) {
        double ms = time_frames(frames);
        if (ms < best)
            best = ms;
    }
    return best;
}

uint32_t checksum()
{
    uint32_t sum = 0;
    for (uint32_t p : frame)
        sum = sum * 31 + p;
    return sum;
}

void run(const char* name, void (*scene)(), int frames, double* result)
{
    rng_state = 12345;
    scene();
    time_frames(frames / 10 + 1);
    *result = best_ms(10, frames / 10 + 1);
    printf("%s frame: %.4f ms (checksum %08X)\n", name, *result, checksum());
}

}  // namespace

int main(int argc, char** argv)
{
    if (int status = tool_arguments(argc, argv, usage, 2); status >= 0)
        return status;
    int frames = argc > 1 ? atoi(argv[1]) : 2000;
    if (frames < 1)
        frames = 1;
    setup_graphics();
    static const char* const isa_names[] = {"plain", "AVX2", "AVX-512"};
    int best = render_isa;
    printf("pixel loops: %s\n", isa_names[best]);

    double typical = 0, worst = 0;
    run("typical", typical_scene, frames, &typical);
    run("worst-case", worst_case_scene, frames, &worst);
    // The lesser pixel loops, for comparison; "fast-only" skips them.
    if (!(argc > 2 && strcmp(argv[2], "fast-only") == 0)) {
        for (int isa = best - 1; isa >= render_isa_plain; isa--) {
            char name[64];
            snprintf(name, sizeof name, "worst-case (%s loops)", isa_names[isa]);
            double ms = 0;
            render_isa = isa;
            run(name, worst_case_scene, frames, &ms);
        }
        render_isa = best;
    }
    printf("worst_case_ms: %.4f\n", worst);
    video_free();
    return 0;
}
