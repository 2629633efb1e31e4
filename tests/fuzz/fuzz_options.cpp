// libFuzzer target for the options file: any bytes as options.cfg are
// loaded; a file that loads is saved with its own options and loaded again,
// then saved with every option changed and loaded again. Besides the
// sanitizers' own checks it checks that
//   - a load that is not OPTIONS_LOADED leaves the defaults, and a damaged
//     file is named with a problem;
//   - each save leaves no scratch file beside the file, and either
//     succeeds and the load after it gives exactly the options saved, or
//     refuses a file that Allegro would not write back unambiguously and
//     leaves it byte for byte;
//   - the comments stay: every line of the input that starts with "#" is
//     still in the saved file (keys may be laid out again as "key = value",
//     as Allegro writes them).
#include <allegro.h>

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "persist/options.h"

namespace {

std::string work_dir;
std::string path;

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "options round trip: %s\n", what);
    std::abort();
}

void check(bool ok, const char *what)
{
    if (!ok)
        fail(what);
}

void write_bytes(const uint8_t *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    check(f != nullptr, "cannot write the input");
    check(size == 0 || std::fwrite(data, 1, size, f) == size, "short write of the input");
    std::fclose(f);
}

std::string read_text()
{
    std::string text;
    FILE *f = std::fopen(path.c_str(), "rb");
    check(f != nullptr, "the saved file is missing");
    for (int c; (c = std::fgetc(f)) != EOF;)
        text.push_back(static_cast<char>(c));
    std::fclose(f);
    return text;
}

int entries_in_folder()
{
    DIR *dir = opendir(work_dir.c_str());
    check(dir != nullptr, "cannot list the folder");
    int count = 0;
    while (dirent *e = readdir(dir))
        count += e->d_name[0] != '.';
    closedir(dir);
    return count;
}

// False when the save refused the file as ambiguous (and left it).
bool save_and_reload(const PlayOptions &options)
{
    std::string reason;
    const std::string before = read_text();
    const bool saved = save_options(path.c_str(), options, reason);
    check(entries_in_folder() == 1, "a scratch file was left");
    if (!saved) {
        check(reason == "its [play] section cannot be written back unambiguously",
              "the save failed");
        check(read_text() == before, "a refused save changed the file");
        return false;
    }
    PlayOptions again;
    std::string problem;
    check(load_options(path.c_str(), again, problem) == OPTIONS_LOADED, "the saved file does not load");
    check(same_play_options(again, options), "the reload differs from what was saved");
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    install_allegro(SYSTEM_NONE, &errno, atexit);
    char pattern[] = "/tmp/coilrunner-fuzz-options-XXXXXX";
    check(mkdtemp(pattern) != nullptr, "no scratch folder");
    work_dir = pattern;
    path = work_dir + "/options.cfg";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    write_bytes(data, size);
    PlayOptions options;
    std::string problem;
    const OptionsLoad result = load_options(path.c_str(), options, problem);
    if (result != OPTIONS_LOADED) {
        check(same_play_options(options, DEFAULT_PLAY_OPTIONS), "not loaded, yet not the defaults");
        check(result == OPTIONS_DAMAGED && !problem.empty(), "a file that is there is damaged");
        unlink(path.c_str());
        return 0;
    }
    const std::string input(reinterpret_cast<const char *>(data), size);
    if (!save_and_reload(options)) {
        unlink(path.c_str());
        return 0;
    }
    const std::string saved = read_text();
    size_t start = 0;
    while (start < input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        const std::string line = input.substr(start, end - start);
        const bool comment = !line.empty() && line[0] == '#' && line.find('\r') == std::string::npos;
        check(!comment || saved.find(line) != std::string::npos, "a comment was lost");
        start = end + 1;
    }
    const PlayOptions changed = {options.match_to == MATCH_TO_MAX ? 0 : options.match_to + 1,
                                 options.match_kind == MATCH_WINS ? MATCH_POINTS : MATCH_WINS,
                                 !options.standings, !options.fair_starts};
    save_and_reload(changed);
    unlink(path.c_str());
    return 0;
}
