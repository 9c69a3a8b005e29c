// Longs in the ROM's data that point at code: tables of handlers that the
// program copies to work RAM before it calls through them, and the
// initialised data of compiled programs, whose function pointers reach the
// code only through RAM. Every even address whose four bytes no translated
// instruction covers is read as a long; one that is even and inside a code
// region is offered as a root.
// What it may find wrongly: data that happens to read as such an address (in
// random bytes about one long in two thousand), and tables of pointers to
// data. It is safe: the address must lead only to legal code (code_shape.cpp)
// and lie at no other instruction's middle before it becomes a root, which
// random bytes almost never pass, and a routine no one enters costs only its
// size.
#include <algorithm>

#include "translator/translator_internal.h"

namespace {

// Where each region's bytes end in the image, as the window and the system
// ROM show them once.
uint32_t region_end(const code_image& image, int region)
{
    uint64_t size = 0;
    if (region == CODE_REGION_P1) size = std::min<uint64_t>(image.program_size, CODE_REGION_SIZE);
    if (region == CODE_REGION_WINDOW && image.program_size > CODE_REGION_SIZE)
        size = std::min<uint64_t>(image.program_size - CODE_REGION_SIZE, CODE_REGION_SIZE);
    if (region == CODE_REGION_SYSTEM && image.system) size = SYSTEM_ROM_SIZE;
    return code_region_base[region] + uint32_t(size);
}

constexpr uint32_t VECTOR_BYTES = 0x100;  // the vector tables are read as vectors

}  // namespace

void find_data_pointers(const code_image& image, const std::vector<std::pair<uint32_t, uint32_t>>& code,
                        std::vector<uint32_t>* out)
{
    for (int region = 0; region < CODE_REGION_COUNT; region++) {
        uint32_t base = code_region_base[region], end = region_end(image, region);
        if (end <= base + VECTOR_BYTES) continue;
        std::vector<bool> covered(end - base, false);
        for (const auto& [first, last] : code)
            for (uint32_t a = std::max(first, base); a < std::min(last, end); a++) covered[a - base] = true;
        for (uint32_t a = base + VECTOR_BYTES; a + 4 <= end; a += 2) {
            uint32_t offset = a - base, target;
            if (covered[offset] || covered[offset + 1] || covered[offset + 2] || covered[offset + 3]) continue;
            if (!read_image_long(image, a, &target) || (target & 1) || region_of(target) < 0) continue;
            out->push_back(target);
        }
    }
    std::sort(out->begin(), out->end());
    out->erase(std::unique(out->begin(), out->end()), out->end());
}
