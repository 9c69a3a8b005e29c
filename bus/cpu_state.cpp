#include "bus/cpu_state.h"

cpu_state_record cpu_state;
