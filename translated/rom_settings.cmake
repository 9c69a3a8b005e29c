# The ROM set the program is translated from (translated/): by default the demo set
# this build makes, with the demo's own entry list. Included by the top CMakeLists.txt
# before the folders, since the tests of the demo through the program need to know
# which set it is.
set(KELVANE_GAME_ROM_DIR "" CACHE PATH
  "Game ROM directory to translate (empty: the demo ROM set the build makes)")
set(KELVANE_SYSTEM_ROM_DIR "" CACHE PATH "System ROM directory to translate (empty: the game ROM directory)")
set(KELVANE_SYSTEM_ROM_FILE "sp-s2.sp1" CACHE STRING "System ROM file name, as kelvane --bios takes it")
set(KELVANE_ENTRY_LIST "" CACHE FILEPATH
  "Uncovered-entry list (a kelvane --dump-misses file) to translate from; empty: demo/entries.txt for the demo set, else none")

if(KELVANE_GAME_ROM_DIR)
  set(translated_game_dir ${KELVANE_GAME_ROM_DIR})
  set(translated_rom_target "")
else()
  set(translated_game_dir ${CMAKE_BINARY_DIR}/roms)
  set(translated_rom_target demo_roms)
endif()
if(KELVANE_SYSTEM_ROM_DIR)
  set(translated_system_dir ${KELVANE_SYSTEM_ROM_DIR})
else()
  set(translated_system_dir ${translated_game_dir})
endif()
# The demo set's own list keeps its default build past the uncovered-entry loop.
set(translated_entry_list ${KELVANE_ENTRY_LIST})
if(NOT translated_entry_list AND NOT KELVANE_GAME_ROM_DIR)
  set(translated_entry_list ${CMAKE_SOURCE_DIR}/demo/entries.txt)
endif()
# The tests that run the program on the demo set and expect it native there
# (translated from the demo's own files) are left out for any other set.
if(NOT KELVANE_GAME_ROM_DIR AND NOT KELVANE_SYSTEM_ROM_DIR AND KELVANE_SYSTEM_ROM_FILE STREQUAL "sp-s2.sp1")
  set(KELVANE_DEMO_TRANSLATED ON)
else()
  set(KELVANE_DEMO_TRANSLATED OFF)
endif()

# A mistyped setting stops here with one line, rather than as a missing make rule
# deep in the build. The translation reads the two program ROMs and the system ROM.
set(reads "the translation reads 913-p1.p1 and 913-p2.sp2 from KELVANE_GAME_ROM_DIR and the system ROM \
${KELVANE_SYSTEM_ROM_FILE} from KELVANE_SYSTEM_ROM_DIR, by default the same folder")
if(IS_ABSOLUTE "${KELVANE_SYSTEM_ROM_FILE}")
  set(reads "the translation reads 913-p1.p1 and 913-p2.sp2 from KELVANE_GAME_ROM_DIR")
endif()
# What is wrong with the folder DIR, which must hold FILES, as the end of a sentence;
# empty when nothing is.
function(kelvane_rom_folder_problem dir files out)
  set(problem "")
  if(NOT EXISTS "${dir}")
    set(problem "which does not exist")
  elseif(NOT IS_DIRECTORY "${dir}")
    set(problem "which is not a folder")
  else()
    foreach(file ${files})
      if(NOT EXISTS "${dir}/${file}" OR IS_DIRECTORY "${dir}/${file}")
        set(problem "which holds no ${file} (${reads})")
        break()
      endif()
    endforeach()
  endif()
  set(${out} "${problem}" PARENT_SCOPE)
endfunction()
set(system_rom_here "")
if(NOT IS_ABSOLUTE "${KELVANE_SYSTEM_ROM_FILE}")
  set(system_rom_here ${KELVANE_SYSTEM_ROM_FILE})
endif()
set(problem "")
if(KELVANE_GAME_ROM_DIR)
  set(files 913-p1.p1 913-p2.sp2)
  if(NOT KELVANE_SYSTEM_ROM_DIR)
    list(APPEND files ${system_rom_here})
  endif()
  kelvane_rom_folder_problem("${KELVANE_GAME_ROM_DIR}" "${files}" problem)
  set(setting KELVANE_GAME_ROM_DIR)
endif()
if(NOT problem AND KELVANE_SYSTEM_ROM_DIR)
  kelvane_rom_folder_problem("${KELVANE_SYSTEM_ROM_DIR}" "${system_rom_here}" problem)
  set(setting KELVANE_SYSTEM_ROM_DIR)
endif()
if(NOT problem AND IS_ABSOLUTE "${KELVANE_SYSTEM_ROM_FILE}"
   AND (NOT EXISTS "${KELVANE_SYSTEM_ROM_FILE}" OR IS_DIRECTORY "${KELVANE_SYSTEM_ROM_FILE}"))
  set(problem "which is no file")
  set(setting KELVANE_SYSTEM_ROM_FILE)
endif()
if(NOT problem AND NOT KELVANE_GAME_ROM_DIR AND NOT KELVANE_SYSTEM_ROM_DIR AND system_rom_here
   AND NOT system_rom_here STREQUAL "sp-s2.sp1")
  set(problem "which the demo ROM set does not hold (its system ROM is sp-s2.sp1); name the file's folder with KELVANE_SYSTEM_ROM_DIR")
  set(setting KELVANE_SYSTEM_ROM_FILE)
endif()
if(NOT problem AND KELVANE_ENTRY_LIST)
  if(NOT EXISTS "${KELVANE_ENTRY_LIST}")
    set(problem "which does not exist")
  elseif(IS_DIRECTORY "${KELVANE_ENTRY_LIST}")
    set(problem "which is a folder, not a list file")
  endif()
  set(setting KELVANE_ENTRY_LIST)
endif()
if(problem)
  # The leading space keeps CMake from wrapping the line.
  message(FATAL_ERROR " ${setting} names ${${setting}}, ${problem}")
endif()

if(IS_ABSOLUTE "${KELVANE_SYSTEM_ROM_FILE}")
  set(translated_system_rom ${KELVANE_SYSTEM_ROM_FILE})
else()
  set(translated_system_rom ${translated_system_dir}/${KELVANE_SYSTEM_ROM_FILE})
endif()
# Which list goes with which set, and a warning when the set changed under a list
# that stayed: a list made for one set adds wrong entry points to another.
if(KELVANE_GAME_ROM_DIR)
  set(set_text "the ROM set ${translated_game_dir}")
else()
  set(set_text "the demo ROM set")
endif()
if(NOT translated_system_rom STREQUAL "${translated_game_dir}/sp-s2.sp1")
  string(APPEND set_text " with the system ROM ${translated_system_rom}")
endif()
if(translated_entry_list)
  message(STATUS "Translating ${set_text}, with the entry list ${translated_entry_list}")
else()
  message(STATUS "Translating ${set_text}, with no entry list")
endif()
if(NOT KELVANE_DEMO_TRANSLATED)
  message(STATUS "The program is not translated from the demo ROM set: the tests that need it native "
                 "there (host_program_outputs, translator.NativeDemo.*, demo_entry_loop, demo_rom_guard) are left out")
endif()
if(DEFINED KELVANE_LAST_TRANSLATED_SET AND NOT KELVANE_LAST_TRANSLATED_SET STREQUAL set_text
   AND KELVANE_ENTRY_LIST AND KELVANE_ENTRY_LIST STREQUAL KELVANE_LAST_ENTRY_LIST)
  message(WARNING "The ROM set changed since the last configure (it was ${KELVANE_LAST_TRANSLATED_SET}), "
                  "but KELVANE_ENTRY_LIST still names ${KELVANE_ENTRY_LIST}, a list made for that set: "
                  "give this set's own list, or none with -DKELVANE_ENTRY_LIST=")
endif()
set(KELVANE_LAST_TRANSLATED_SET "${set_text}" CACHE INTERNAL "The ROM set of the last configure")
set(KELVANE_LAST_ENTRY_LIST "${KELVANE_ENTRY_LIST}" CACHE INTERNAL "KELVANE_ENTRY_LIST at the last configure")
