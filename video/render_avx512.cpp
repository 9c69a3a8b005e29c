// The renderer's pixel loops for AVX-512 F, BW and VL (this file is compiled
// for them and runs only where the CPU has them): a sprite row's 16 pixels
// are looked up in its 16 colours with one permute and stored under a mask
// of the opaque ones.
#include <immintrin.h>

#include "video/render_internal.h"

namespace {

struct avx512_kernel {
    static void fill(uint32_t backdrop)
    {
        __m512i value = _mm512_set1_epi32(int(backdrop));
        for (int i = 0; i < line_buffer_width / 16; i++)
            _mm512_store_si512(line_buffer + 16 * i, value);
    }
    static bool geometry_changed()
    {
        __m512i diff = _mm512_setzero_si512();
        for (size_t i = 0; i < sizeof geometry_copy / 64; i++)
            diff = _mm512_or_si512(diff, _mm512_xor_si512(_mm512_loadu_si512(vram + vram_shrink_zoom + 32 * i),
                                                          _mm512_load_si512(geometry_copy + 32 * i)));
        return _mm512_test_epi64_mask(diff, diff) != 0;
    }
    static void sprite(uint32_t* screen, const sprite_row& sr)
    {
        __m128i sel = _mm_load_si128(reinterpret_cast<const __m128i*>(sr.sel));
        __m128i index = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sr.src)), sel);
        __mmask16 opaque = _mm_test_epi8_mask(index, index);
        // The zero-masking forms, all lanes kept: the plain ones draw a false
        // "uninitialized" warning from GCC 12's own header.
        __m512i wide = _mm512_maskz_cvtepu8_epi32(0xFFFF, index);
        __m512i colour = _mm512_maskz_permutexvar_epi32(0xFFFF, wide, _mm512_loadu_si512(sr.colours));
        _mm512_mask_storeu_epi32(screen + sr.x, opaque, colour);
    }
    static void fix(uint32_t* out, const uint8_t* src, const uint32_t* colours)
    {
        __m128i index = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src));
        __mmask8 opaque = __mmask8(_mm_test_epi8_mask(index, index));
        __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colours));
        __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colours + 8));
        __m256i colour = _mm256_permutex2var_epi32(low, _mm256_cvtepu8_epi32(index), high);
        _mm256_mask_storeu_epi32(out, opaque, colour);
    }
    static void copy(uint32_t* row, const uint32_t* screen)
    {
        for (int i = 0; i < screen_width / 16; i++)
            _mm512_storeu_si512(row + 16 * i, _mm512_load_si512(screen + 16 * i));
    }
};

}  // namespace

void render_line_avx512(int line, uint32_t* row)
{
    render_line_with<avx512_kernel>(line, row);
}
