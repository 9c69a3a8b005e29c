# Run as a script (cmake -P) on a linked fixture: writes a header with the name
# and address of every label of its code, as the array ARRAY of {name, address}.
# Variables: NM, ELF, HEADER, ARRAY.
execute_process(COMMAND ${NM} --defined-only ${ELF} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${ELF}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(text "// Generated from ${ELF}: its labels and their addresses.\n#pragma once\n#include \"fixture_label.h\"\n\n")
string(APPEND text "constexpr fixture_label ${ARRAY}[] = {\n")
foreach(line IN LISTS lines)
  if(line MATCHES "^([0-9a-fA-F]+) [tT] ([A-Za-z_][A-Za-z0-9_]*)$")
    string(APPEND text "    {\"${CMAKE_MATCH_2}\", 0x${CMAKE_MATCH_1}},\n")
  endif()
endforeach()
string(APPEND text "};\n")
file(WRITE ${HEADER} "${text}")
