# The check of the ROM set settings, for the two times it runs: at configure
# (rom_settings.cmake includes this file) and again in the build before the
# translation (run with cmake -P and the four settings as -D), since a set moved or
# deleted after configure would otherwise stop the build deep in make, at a missing
# rule for one of its files.

# What is wrong with the folder DIR, which must hold FILES, as the end of a sentence
# (READS tells what the translation reads); empty when nothing is.
function(kelvane_rom_folder_problem dir files reads out)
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

# A mistyped setting stops here with one line naming the setting, its path and what
# is missing there. The translation reads the two program ROMs and the system ROM.
function(kelvane_rom_settings_check)
  set(reads "the translation reads 913-p1.p1 and 913-p2.sp2 from KELVANE_GAME_ROM_DIR and the system ROM \
${KELVANE_SYSTEM_ROM_FILE} from KELVANE_SYSTEM_ROM_DIR, by default the same folder")
  if(IS_ABSOLUTE "${KELVANE_SYSTEM_ROM_FILE}")
    set(reads "the translation reads 913-p1.p1 and 913-p2.sp2 from KELVANE_GAME_ROM_DIR")
  endif()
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
    kelvane_rom_folder_problem("${KELVANE_GAME_ROM_DIR}" "${files}" "${reads}" problem)
    set(setting KELVANE_GAME_ROM_DIR)
  endif()
  if(NOT problem AND KELVANE_SYSTEM_ROM_DIR)
    kelvane_rom_folder_problem("${KELVANE_SYSTEM_ROM_DIR}" "${system_rom_here}" "${reads}" problem)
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
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  kelvane_rom_settings_check()
endif()
