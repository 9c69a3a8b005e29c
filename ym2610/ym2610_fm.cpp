// work in progress
#include "ym2610/ym2610_internal.h"
void fm_reset(ym2610_fm*) {}
void fm_write(ym2610_fm*, int, uint8_t, uint8_t) {}
void fm_set_mode(ym2610_fm* fm, uint8_t data) { fm->mode = data; }
void fm_generate(ym2610_fm*, int32_t*, int32_t*) {}
