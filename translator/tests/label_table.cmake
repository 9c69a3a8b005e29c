# Run as a script (cmake -P) on a linked fixture: writes a header with the name
# and address of every label, as the array LABELS of {name, address}.
# Variables: NM, ELF, HEADER.
execute_process(COMMAND ${NM} --defined-only ${ELF} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${ELF}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(text "// Generated from ${ELF}: its labels and their addresses.\n#pragma once\n#include <cstdint>\n\n")
string(APPEND text "struct fixture_label {\n    const char* name;\n    uint32_t address;\n};\n\n")
string(APPEND text "constexpr fixture_label LABELS[] = {\n")
foreach(line IN LISTS lines)
  if(line MATCHES "^([0-9a-fA-F]+) [tTaA] ([A-Za-z][A-Za-z0-9_]*)$")
    string(APPEND text "    {\"${CMAKE_MATCH_2}\", 0x${CMAKE_MATCH_1}},\n")
  endif()
endforeach()
string(APPEND text "};\n")
file(WRITE ${HEADER} "${text}")
