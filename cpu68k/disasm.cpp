#include <cstdio>
#include "cpu68k/cpu68k.h"
unsigned c68_disassemble(char* buffer, uint32_t pc, int) { snprintf(buffer, 136, "dc.w $%04x", interp_read_dasm16(pc)); return 2; }
