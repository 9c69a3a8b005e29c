// work in progress
#include "ym2610/ym2610_internal.h"
void ssg_reset(ym2610_ssg*) {}
void ssg_write(ym2610_ssg* ssg, uint8_t reg, uint8_t data) { ssg->regs[reg & 15] = data; }
int32_t ssg_generate(ym2610_ssg*) { return 0; }
