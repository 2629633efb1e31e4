// Writes the seed corpus of the settings-file fuzzer: config.dat files built
// byte by byte (independently of the game's own writer), from the smallest
// valid file to a long roster, plus a few damaged ones that put the reader's
// guards within one mutation's reach.
//
// Usage: make_seed_corpus <folder>   (the folder must exist)
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/fuzz/seed_files.h"

namespace {

typedef SeedBytes Bytes;

void put32(Bytes &out, int32_t value)
{
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

struct Record {
    std::string name;
    int32_t colour;
    int32_t turn_sound;
    int32_t control;
    int32_t keys[4]; // up, left, right, down
    unsigned char active;
    int32_t wins;
    int32_t losses;
};

// A new, unedited player: arrow keys 84, 82, 83, 85, keyboard, turn sound 0.
Record default_record(const std::string &name)
{
    return Record{name, 0x7bef, 0, 0, {84, 82, 83, 85}, 1, 0, 0};
}

void put_record(Bytes &out, const Record &r)
{
    put32(out, static_cast<int32_t>(r.name.size()));
    out.insert(out.end(), r.name.begin(), r.name.end());
    put32(out, r.colour);
    put32(out, r.turn_sound);
    put32(out, r.control);
    for (int32_t k : r.keys)
        put32(out, k);
    out.push_back(r.active);
    put32(out, r.wins);
    put32(out, r.losses);
}

// The five settings and the player count; the count is given separately so
// that damaged files can claim more or fewer records than they hold.
Bytes header(int32_t speed, int32_t count)
{
    Bytes out;
    put32(out, speed);
    put32(out, 800);
    put32(out, 600);
    put32(out, 1);
    put32(out, 75);
    put32(out, count);
    return out;
}

Bytes file_of(const std::vector<Record> &records)
{
    Bytes out = header(5, static_cast<int32_t>(records.size()));
    for (const Record &r : records)
        put_record(out, r);
    return out;
}

// Forty players with every name length from 0 to 15, all controls and turn
// sounds, all three active bytes, odd keys and scores.
std::vector<Record> long_roster()
{
    std::vector<Record> roster;
    for (int i = 0; i < 40; ++i) {
        Record r = default_record(std::string(i % 16, static_cast<char>('A' + i % 26)));
        r.colour = (i * 2654435761u) & 0xffff;
        r.turn_sound = i % 7;
        r.control = i % 9;
        r.keys[0] = 1 + i;
        r.keys[1] = 30 + i;
        r.keys[2] = 60 + i;
        r.keys[3] = 90 + i % 30;
        r.active = static_cast<unsigned char>(i % 3);
        r.wins = i * 7;
        r.losses = i * 3;
        roster.push_back(r);
    }
    return roster;
}

Seeds make_seeds()
{
    Seeds seeds;
    seeds.push_back({"empty_roster", file_of({})});
    seeds.push_back({"one_player", file_of({default_record("Player")})});
    seeds.push_back({"long_roster", file_of(long_roster())});
    seeds.push_back({"name_0_bytes", file_of({default_record("")})});
    seeds.push_back({"name_15_bytes", file_of({default_record("FifteenLetters!")})});
    for (unsigned char active = 0; active <= 2; ++active) {
        Record r = default_record("Active");
        r.active = active;
        seeds.push_back({"active_" + std::to_string(active), file_of({r})});
    }
    seeds.push_back({"three_players",
                     file_of({default_record("A"), default_record("B"),
                              default_record("C")})});

    // Damaged files: each stops the reader at a different guard.
    Bytes short_header = file_of({});
    short_header.resize(10);
    seeds.push_back({"damaged_short_settings", short_header});
    Bytes no_count = file_of({});
    no_count.resize(22);
    seeds.push_back({"damaged_cut_count", no_count});
    Bytes cut_record = file_of({default_record("Player"), default_record("Cut")});
    cut_record.resize(cut_record.size() - 5);
    seeds.push_back({"damaged_cut_record", cut_record});
    Bytes cut_name = header(5, 1);
    put32(cut_name, 15);
    cut_name.push_back('N');
    seeds.push_back({"damaged_cut_name", cut_name});
    Bytes negative_name = header(5, 1);
    put32(negative_name, -1);
    seeds.push_back({"damaged_negative_name", negative_name});
    Bytes huge_name = header(5, 1);
    put32(huge_name, 0x7fffffff);
    seeds.push_back({"damaged_huge_name", huge_name});
    Bytes huge_count = header(5, 0x7fffffff);
    put_record(huge_count, default_record("Only"));
    seeds.push_back({"damaged_huge_count", huge_count});
    Bytes negative_count = header(5, -5);
    put_record(negative_count, default_record("Ignored"));
    seeds.push_back({"damaged_negative_count", negative_count});
    Bytes zero_speed = header(0, 0);
    seeds.push_back({"damaged_zero_speed", zero_speed});

    return seeds;
}

} // namespace

int main(int argc, char **argv)
{
    return write_seeds(argc, argv, ".dat", make_seeds);
}
