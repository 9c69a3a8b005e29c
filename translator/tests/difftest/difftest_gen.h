// Random 68000 programs for the differential test. Every program is made
// from its own seed and placed in its own slot of the program ROM, so that it
// comes out the same whether its batch holds one program or hundreds. The
// generator keeps what it knows of each register (a pointer's possible range
// and the area it may touch, a small index's range, the stack pointers) so
// that every data address stays inside the areas the program means to reach
// and every jump target is even: the programs are well defined everywhere.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A splitmix64 stream.
struct rng {
    uint64_t state;
    explicit rng(uint64_t seed) : state(seed) {}
    uint64_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t below(uint32_t n) { return n ? uint32_t(next() % n) : 0; }
    bool chance(int percent) { return below(100) < uint32_t(percent); }
};

uint64_t program_seed(uint64_t seed, uint64_t program);  // program k of a run's seed

constexpr uint32_t DT_END_PC = 0x000E00;     // where every program ends
constexpr uint32_t DT_FIRST_SLOT = 0x001000;
constexpr uint32_t DT_SLOT_SIZE = 0x800;
constexpr int DT_SLOTS = 380;                // slots below the random ROM data at 0x0C0000

inline uint32_t slot_base(uint64_t program) { return DT_FIRST_SLOT + uint32_t(program % DT_SLOTS) * DT_SLOT_SIZE; }

// The fixed part of the images: vectors, exception handlers, the end, random
// ROM data and banks, and the system ROM with the same vectors.
void build_fixed_image(std::vector<uint8_t>* program, std::vector<uint8_t>* system, std::vector<uint32_t>* listed);

// One program into its slot of the program image; returns its start address
// and adds the addresses the translator should know as entries.
uint32_t generate_program(uint64_t seed, uint32_t base, uint8_t* program, std::vector<uint32_t>* listed);

// The state a run of a program starts from: registers, flags, work RAM,
// backup RAM, the device registers and the bank (applied to the machine).
void set_initial_state(uint64_t seed, uint32_t start);
