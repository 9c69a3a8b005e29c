#include "cpu68k/tools/vector_differences.h"

uint32_t documented_sr_difference(const char*, uint16_t, const uint32_t*, const uint32_t*) { return 0; }
bool documented_cycle_difference(const char*, uint16_t, const uint32_t*) { return false; }
