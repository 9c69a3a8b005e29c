/*
 * Defines the single processor state, which starts with every field zero.
 */
#include "bus/native.h"

cpu_state_record cpu_state;
