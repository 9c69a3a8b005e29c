// The renderer's pixel loops for AVX2 (this file is compiled with -mavx2 and
// runs only where the CPU has it): eight pixels at a time, their colours
// looked up in the 16 held in two registers.
#include <immintrin.h>

#include "video/render_internal.h"

namespace {

// Eight pixels: indices in the low 8 bytes of index8, colours 0-7 in low and 8-15 in high.
inline void put8(uint32_t* out, __m128i index8, __m256i low, __m256i high)
{
    __m256i index = _mm256_cvtepu8_epi32(index8);
    __m256 from_low = _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(low, index));
    __m256 from_high = _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(high, index));
    __m256 bit3 = _mm256_castsi256_ps(_mm256_slli_epi32(index, 28));  // sign bit = index bit 3
    __m256i colour = _mm256_castps_si256(_mm256_blendv_ps(from_low, from_high, bit3));
    __m256i clear = _mm256_cmpeq_epi32(index, _mm256_setzero_si256());
    __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_blendv_epi8(colour, old, clear));
}

inline __m256i load_colours(const uint32_t* colours)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colours));
}

struct avx2_kernel {
    static void fill(uint32_t backdrop)
    {
        __m256i value = _mm256_set1_epi32(int(backdrop));
        for (int i = 0; i < line_buffer_width / 8; i++)
            _mm256_store_si256(reinterpret_cast<__m256i*>(line_buffer) + i, value);
    }
    static bool geometry_changed()
    {
        const __m256i* now = reinterpret_cast<const __m256i*>(vram + vram_shrink_zoom);
        const __m256i* copy = reinterpret_cast<const __m256i*>(geometry_copy);
        __m256i diff = _mm256_setzero_si256();
        for (size_t i = 0; i < sizeof geometry_copy / 32; i++)
            diff = _mm256_or_si256(diff, _mm256_xor_si256(_mm256_loadu_si256(now + i), _mm256_load_si256(copy + i)));
        return !_mm256_testz_si256(diff, diff);
    }
    static void sprite(uint32_t* screen, const sprite_row& sr)
    {
        __m128i sel = _mm_load_si128(reinterpret_cast<const __m128i*>(sr.sel));
        __m128i index = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sr.src)), sel);
        __m256i low = load_colours(sr.colours), high = load_colours(sr.colours + 8);
        put8(screen + sr.x, index, low, high);
        put8(screen + sr.x + 8, _mm_srli_si128(index, 8), low, high);
    }
    static void fix(uint32_t* out, const uint8_t* src, const uint32_t* colours)
    {
        put8(out, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src)), load_colours(colours),
             load_colours(colours + 8));
    }
    static void copy(uint32_t* row, const uint32_t* screen)
    {
        for (int i = 0; i < screen_width / 8; i++)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(row) + i,
                                _mm256_load_si256(reinterpret_cast<const __m256i*>(screen) + i));
    }
};

}  // namespace

void render_line_avx2(int line, uint32_t* row)
{
    render_line_with<avx2_kernel>(line, row);
}
