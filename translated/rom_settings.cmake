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

# CMake makes a relative path given with no type absolute, from the folder it was
# started in, but keeps one given with a type (-DKELVANE_GAME_ROM_DIR:PATH=set1) as it
# is, which the build would then take from a folder of its own. Every relative path
# is made absolute here the untyped way, in the cache, so that later configures (run
# from anywhere, or by the build) and the build all take the folder first meant.
# KELVANE_SYSTEM_ROM_FILE is a name in the system ROM folder, as --bios takes it.
set(start_dir "")
foreach(setting KELVANE_GAME_ROM_DIR KELVANE_SYSTEM_ROM_DIR KELVANE_ENTRY_LIST)
  if(NOT "${${setting}}" STREQUAL "" AND NOT IS_ABSOLUTE "${${setting}}")
    if(NOT start_dir)
      # CMake does not record where it was started; pwd -L names that folder as CMake
      # does, by the shell's PWD while that still names it.
      execute_process(COMMAND pwd -L OUTPUT_VARIABLE start_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
    get_filename_component(path "${${setting}}" ABSOLUTE BASE_DIR "${start_dir}")
    set_property(CACHE ${setting} PROPERTY VALUE "${path}")
  endif()
endforeach()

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

include(${CMAKE_CURRENT_LIST_DIR}/rom_check.cmake)
kelvane_rom_settings_check()
# The same check again in the build, before the translation: a set moved or deleted
# since configure stops the build with the same line. The translation depends on it
# as on the target that makes the demo set.
if(KELVANE_GAME_ROM_DIR OR KELVANE_SYSTEM_ROM_DIR OR KELVANE_ENTRY_LIST OR IS_ABSOLUTE "${KELVANE_SYSTEM_ROM_FILE}")
  add_custom_target(translated_rom_check
    COMMAND ${CMAKE_COMMAND} -DKELVANE_GAME_ROM_DIR=${KELVANE_GAME_ROM_DIR}
            -DKELVANE_SYSTEM_ROM_DIR=${KELVANE_SYSTEM_ROM_DIR} -DKELVANE_SYSTEM_ROM_FILE=${KELVANE_SYSTEM_ROM_FILE}
            -DKELVANE_ENTRY_LIST=${KELVANE_ENTRY_LIST} -P ${CMAKE_CURRENT_LIST_DIR}/rom_check.cmake
    VERBATIM)
  list(APPEND translated_rom_target translated_rom_check)
endif()

if(IS_ABSOLUTE "${KELVANE_SYSTEM_ROM_FILE}")
  set(translated_system_rom ${KELVANE_SYSTEM_ROM_FILE})
else()
  set(translated_system_rom ${translated_system_dir}/${KELVANE_SYSTEM_ROM_FILE})
endif()
# Which list goes with which set, and a warning when a list meets a set it was not
# made for: a list made for one set adds wrong entry points to another.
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
# Each list is taken as made for the set this folder first translated with it (a
# folder configured before that was recorded: the set of its last configure).
if(KELVANE_ENTRY_LIST)
  string(MD5 list_key "${KELVANE_ENTRY_LIST}")
  set(made_for KELVANE_ENTRY_LIST_SET_${list_key})
  if(NOT DEFINED CACHE{${made_for}})
    set(first_set "${set_text}")
    if(DEFINED KELVANE_LAST_TRANSLATED_SET AND "${KELVANE_ENTRY_LIST}" STREQUAL "${KELVANE_LAST_ENTRY_LIST}")
      set(first_set "${KELVANE_LAST_TRANSLATED_SET}")
    endif()
    set(${made_for} "${first_set}" CACHE INTERNAL "The ROM set the entry list ${KELVANE_ENTRY_LIST} was made for")
  endif()
  # Said once, at the configure that brings the list and another set together.
  if(NOT "$CACHE{${made_for}}" STREQUAL "${set_text}"
     AND NOT ("${KELVANE_LAST_TRANSLATED_SET}" STREQUAL "${set_text}"
              AND "${KELVANE_LAST_ENTRY_LIST}" STREQUAL "${KELVANE_ENTRY_LIST}"))
    message(WARNING "KELVANE_ENTRY_LIST names ${KELVANE_ENTRY_LIST}, a list made for $CACHE{${made_for}}, "
                    "but this build now translates ${set_text}: "
                    "give this set's own list, or none with -DKELVANE_ENTRY_LIST=")
  endif()
endif()
set(KELVANE_LAST_TRANSLATED_SET "${set_text}" CACHE INTERNAL "The ROM set of the last configure")
set(KELVANE_LAST_ENTRY_LIST "${KELVANE_ENTRY_LIST}" CACHE INTERNAL "KELVANE_ENTRY_LIST at the last configure")
