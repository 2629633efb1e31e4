// Writes the seed corpus of the options-file fuzzer: options.cfg files as a
// person or a script would write them, and two damaged ones.
//
// Usage: make_options_seeds <folder>   (the folder must exist)
#include <cstdio>
#include <string>

namespace {

const struct {
    const char *name;
    const char *text;
} SEEDS[] = {
    {"defaults.cfg", "[play]\nmatch_to = 0\nmatch_kind = points\nstandings = 0\nfair_starts = 0\n"},
    {"match.cfg", "# a match to five\n[play]\nmatch_to = 5\nmatch_kind = wins\n"},
    {"others.cfg", "[network]\nport = 4400\n\n[play]\nfair_starts=1\ncolour_theme = dusk\n"},
    {"empty.cfg", ""},
    {"damaged.cfg", "[play]\nmatch_to = ten\n"},
    {"kind.cfg", "[play]\nmatch_kind = best\nstandings = 2\n"},
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_options_seeds <folder>\n");
        return 2;
    }
    for (const auto &seed : SEEDS) {
        const std::string path = std::string(argv[1]) + "/" + seed.name;
        FILE *f = std::fopen(path.c_str(), "wb");
        if (!f || std::fputs(seed.text, f) < 0 || std::fclose(f) != 0) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
