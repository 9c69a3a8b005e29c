// The sound board reads only the 68000 clock from the machine around it.
#include "bus/native.h"

cpu_state_record cpu_state;
