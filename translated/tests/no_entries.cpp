// An empty entry table for programs built over fakes: everything interpreted.
#include "translated/translated.h"

const entry_point* const entry_table = nullptr;
const uint64_t entry_count = 0;
const uint32_t translated_checksums[CODE_REGION_COUNT] = {};
