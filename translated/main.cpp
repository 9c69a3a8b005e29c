// Program entry: hands the command line and the game's data to the run driver.
#include "driver/driver.h"
#include "files/files.h"
#include "translated/translated.h"

int main(int argc, char** argv)
{
    if (start_process() != 0)  // before anything is opened
        return 1;
    // The build names its sets (translated/CMakeLists.txt).
    const build_rom_sets sets = {KELVANE_TRANSLATED_SET, KELVANE_DEMO_SET};
    return run_game(argc, argv, &game_data, entry_table, entry_count, translated_checksums, &sets);
}
