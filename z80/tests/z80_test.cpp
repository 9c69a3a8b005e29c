#include <gtest/gtest.h>
#include "z80/z80.h"
