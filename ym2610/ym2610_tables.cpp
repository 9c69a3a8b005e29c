// work in progress
#include "ym2610/ym2610_internal.h"
void ym2610_tables_init() {}
