// work in progress
#include "ym2610/ym2610_internal.h"
void adpcm_reset(ym2610_chip*) {}
void adpcm_a_write(ym2610_chip*, uint8_t, uint8_t) {}
void adpcm_b_write(ym2610_chip*, uint8_t, uint8_t) {}
void adpcm_generate(ym2610_chip*, int32_t*, int32_t*) {}
