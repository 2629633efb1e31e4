// The shared end of the seed generators: the command line and the writing
// of the seeds, each as NAME EXTENSION in the folder given.
#pragma once
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

typedef std::vector<unsigned char> SeedBytes;
typedef std::vector<std::pair<std::string, SeedBytes>> Seeds;

inline bool write_seed_file(const std::string &path, const SeedBytes &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// The exit code of a generator run as "program <folder>": 2 for a wrong
// command line, 1 when a seed cannot be written, else 0.
inline int write_seeds(int argc, char **argv, const char *extension,
                       Seeds (*make)())
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    for (const auto &seed : make()) {
        const std::string path = dir + "/" + seed.first + extension;
        if (!write_seed_file(path, seed.second)) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
