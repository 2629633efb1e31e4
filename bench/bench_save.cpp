// The cost of saving and loading config.dat with large rosters: the whole
// save_settings (temporary file, writes, fsync, rename) and load_settings,
// in a folder under TMPDIR (or /tmp). The roster's names are 11 to 16 bytes,
// so 100,000 players make a file of about 5.5 MB.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/player.h"
#include "game/player_list.h"
#include "game/settings.h"
#include "persist/settings.h"
#include "tests/support/headless.h"

namespace {

std::string bench_folder()
{
    const char *tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the six X's in place, so the
    // pattern must be a writable string, and the same string then holds the folder's real name.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/coilrunner-bench-XXXXXX";
    if (!mkdtemp(&pattern[0]))
        return "";
    return pattern;
}

void fill(PlayerList &roster, int count)
{
    for (int i = 0; i < count; ++i) {
        Player *p = new Player;
        // "Benchmark" takes 9 bytes, an int counted up from 0 at most 10 digits and the terminator
        // 1: 20 of the 24.
        char name[24];
        std::snprintf(name, sizeof name, "Benchmark%d", i);
        p->set_name(name);
        roster.push_front(p);
    }
}

// The roster is built before the loop, so only the saves are timed. Each pass saves to the same
// path, so from the second pass on a file is already there to be replaced.
void BM_SaveRoster(benchmark::State &state)
{
    headless_screen(32, 32);
    reset_game_settings();
    const std::string folder = bench_folder();
    const std::string path = folder + "/config.dat";
    PlayerList roster;
    fill(roster, int(state.range(0)));
    for (auto _ : state) {
        if (!save_settings(path.c_str(), roster)) {
            state.SkipWithError(settings_save_error());
            break;
        }
    }
    // Counts players, not files: 10 passes over 1000 players give 10,000 items, which makes the
    // rates of different roster sizes comparable.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // The file goes first, since rmdir removes only an empty folder.
    unlink(path.c_str());
    rmdir(folder.c_str());
}
BENCHMARK(BM_SaveRoster)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

void BM_LoadRoster(benchmark::State &state)
{
    headless_screen(32, 32);
    reset_game_settings();
    const std::string folder = bench_folder();
    const std::string path = folder + "/config.dat";
    {
        // The inner scope destroys this roster before the timing starts.
        PlayerList roster;
        fill(roster, int(state.range(0)));
        save_settings(path.c_str(), roster);
    }
    for (auto _ : state) {
        // A fresh list each pass keeps the count from adding up across loads; its destruction is
        // part of the measured time.
        PlayerList loaded;
        if (load_settings(path.c_str(), loaded) != SETTINGS_LOADED ||
            loaded.count() != state.range(0)) {
            state.SkipWithError("the saved roster did not load back");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    unlink(path.c_str());
    rmdir(folder.c_str());
}
BENCHMARK(BM_LoadRoster)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
