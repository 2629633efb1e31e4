// libFuzzer target for the settings file: any bytes as config.dat are loaded,
// saved and loaded again. Besides the sanitizers' own checks (no crash, no
// leak, no access outside a buffer, no allocation beyond the limit given on
// the command line) it checks that
//   - the first load keeps exactly what an independent reading of the bytes
//     keeps: defaults for a file too short to hold the five settings, speed 5
//     for a speed below 1, the complete records before any damage, and a
//     record the file ends in with what the file holds of it (each field as
//     far as its bytes are there, into its low end) and a new player's
//     values beyond;
//   - the save succeeds and writes exactly those settings and players, byte
//     for byte, and leaves no other file beside it;
//   - the second load gives the same settings and the same players (in the
//     reverse order, as the reader pushes each record to the front).
#include <allegro.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "game/player.h"
#include "game/player_list.h"
#include "persist/settings.h"
#include "shell/random.h"

namespace {

std::string work_dir;
std::string input_path;
std::string output_path;

struct Record {
    std::string name;
    int32_t colour, turn_sound, control, up, left, right, down;
    uint8_t active;
    int32_t wins, losses;
};

struct Contents {
    GameSettings settings;
    std::vector<Record> records; // in file order
    // The count claims more records than the rest of the file could hold even
    // at the smallest record size. The reader may then stop at the count
    // (no players) or keep the complete records before the damage.
    bool count_beyond_file = false;
};

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "settings round trip: %s\n", what);
    std::abort();
}

void check(bool ok, const char *what)
{
    if (!ok)
        fail(what);
}

int32_t get32(const uint8_t *p)
{
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 |
                                uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

void put32(std::vector<uint8_t> &out, int32_t value)
{
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The random source's seed before each load: a new player's colour is
// drawn from it.
constexpr int32_t LOAD_SEED = 20270104;

// The colour of the n-th player (from 0) that a load made after
// random_seed(LOAD_SEED) creates: the reader makes one per record.
int32_t new_player_colour(size_t n)
{
    random_seed(LOAD_SEED);
    int32_t colour = 0;
    for (size_t i = 0; i <= n; ++i) {
        Player made;
        colour = made.get_colour();
    }
    return colour;
}

// The fields of a record in their 37 bytes, and back.
void put_fields(std::vector<uint8_t> &out, const Record &r)
{
    for (int32_t v : {r.colour, r.turn_sound, r.control, r.up, r.left, r.right, r.down})
        put32(out, v);
    out.push_back(r.active);
    put32(out, r.wins);
    put32(out, r.losses);
}

void take_fields(const uint8_t *p, Record &r)
{
    r.colour = get32(p);
    r.turn_sound = get32(p + 4);
    r.control = get32(p + 8);
    r.up = get32(p + 12);
    r.left = get32(p + 16);
    r.right = get32(p + 20);
    r.down = get32(p + 24);
    r.active = p[28];
    r.wins = get32(p + 29);
    r.losses = get32(p + 33);
}

// The name's bytes as a C string: a zero byte ends it.
std::string name_of(const uint8_t *p, size_t length)
{
    return std::string(reinterpret_cast<const char *>(p),
                       strnlen(reinterpret_cast<const char *>(p), length));
}

// The player of the have bytes at p, fewer than its whole record: the
// fields a new player (the n-th made) has, overwritten by the file's
// bytes as far as they go; false for a negative name length.
bool cut_record(const uint8_t *p, size_t have, size_t n, Record &r)
{
    r = Record{"", new_player_colour(n), 0, 0, 84, 82, 83, 85, 1, 0, 0};
    if (have < 4)
        return true;
    const int32_t length = get32(p);
    if (length < 0)
        return false;
    const size_t name_bytes = std::min(have - 4, size_t(length));
    r.name = name_of(p + 4, name_bytes);
    std::vector<uint8_t> fields;
    put_fields(fields, r);
    for (size_t i = 4 + name_bytes; i < have; ++i)
        fields[i - 4 - name_bytes] = p[i];
    take_fields(fields.data(), r);
    return true;
}

// What a careful reader keeps of these bytes.
Contents expected_contents(const uint8_t *data, size_t size)
{
    Contents c;
    c.settings = {DEFAULT_SPEED, DEFAULT_WIDTH, DEFAULT_HEIGHT,
                  DEFAULT_MORTAR_FIRE, DEFAULT_MORTAR_DELAY};
    if (size < 20)
        return c;
    c.settings.speed = get32(data);
    c.settings.width = get32(data + 4);
    c.settings.height = get32(data + 8);
    c.settings.mortar_fire = get32(data + 12);
    c.settings.mortar_delay = get32(data + 16);
    if (c.settings.speed < 1)
        c.settings.speed = DEFAULT_SPEED;
    if (size < 24)
        return c;
    int32_t count = get32(data + 20);
    c.count_beyond_file = count > 0 && size_t(count) > (size - 24) / 41;
    size_t pos = 24;
    for (int32_t i = 0; i < count && pos < size; ++i) {
        const size_t have = size - pos;
        const int32_t length = have < 4 ? 0 : get32(data + pos);
        Record r;
        if (have < 4 || (length >= 0 && have - 4 < size_t(length) + 37)) {
            // The file ends inside this record: the roster ends with it.
            if (cut_record(data + pos, have, c.records.size(), r))
                c.records.push_back(r);
            break;
        }
        if (length < 0)
            break;
        const uint8_t *p = data + pos + 4;
        r.name = name_of(p, size_t(length));
        take_fields(p + length, r);
        c.records.push_back(r);
        pos += 41 + size_t(length);
    }
    return c;
}

// The file that saving these contents must give, players in roster order.
std::vector<uint8_t> expected_file(const GameSettings &s,
                                   const std::vector<Record> &roster_order)
{
    std::vector<uint8_t> out;
    for (int32_t v : {s.speed, s.width, s.height, s.mortar_fire, s.mortar_delay})
        put32(out, v);
    put32(out, static_cast<int32_t>(roster_order.size()));
    for (const Record &r : roster_order) {
        put32(out, static_cast<int32_t>(r.name.size()));
        out.insert(out.end(), r.name.begin(), r.name.end());
        for (int32_t v : {r.colour, r.turn_sound, r.control, r.up, r.left, r.right,
                          r.down})
            put32(out, v);
        out.push_back(r.active);
        put32(out, r.wins);
        put32(out, r.losses);
    }
    return out;
}

bool same_settings(const GameSettings &a, const GameSettings &b)
{
    return a.speed == b.speed && a.width == b.width && a.height == b.height &&
           a.mortar_fire == b.mortar_fire && a.mortar_delay == b.mortar_delay;
}

// Every stored field of the player equals the record, and the round state
// is the fresh one the reader gives.
void check_player(const Player *p, const Record &r)
{
    check(p != nullptr, "missing player");
    check(p->get_name() != nullptr && r.name == p->get_name(), "name differs");
    int up, left, right, down;
    p->get_keys(&up, &left, &right, &down);
    check(p->get_colour() == r.colour, "colour differs");
    check(p->get_turn_sound() == r.turn_sound, "turn sound differs");
    check(p->get_control() == r.control, "control differs");
    check(up == r.up && left == r.left && right == r.right && down == r.down,
          "keys differ");
    check(p->get_active_byte() == r.active, "active byte differs");
    check(p->get_wins() == r.wins && p->get_losses() == r.losses, "score differs");
    check(!p->is_dead() && p->get_x() == 5 && p->get_y() == 5 &&
              p->get_heading() == DIR_RIGHT,
          "round state not reset");
}

// The roster holds the records in reverse order (reverse == true) or in order.
void check_roster(const PlayerList &roster, const std::vector<Record> &records,
                  bool reverse)
{
    const int32_t n = static_cast<int32_t>(records.size());
    check(roster.count() == n, "wrong number of players");
    for (int32_t i = 0; i < n; ++i)
        check_player(roster.at(i), records[size_t(reverse ? n - 1 - i : i)]);
    check(roster.at(n) == nullptr, "player past the end");
}

std::vector<uint8_t> read_file(const std::string &path)
{
    std::vector<uint8_t> bytes;
    FILE *f = std::fopen(path.c_str(), "rb");
    check(f != nullptr, "saved file missing");
    uint8_t buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(f);
    return bytes;
}

void write_input(const uint8_t *data, size_t size)
{
    FILE *f = std::fopen(input_path.c_str(), "wb");
    check(f != nullptr, "cannot create the input file");
    check(size == 0 || std::fwrite(data, 1, size, f) == size,
          "cannot write the input file");
    check(std::fclose(f) == 0, "cannot close the input file");
}

// Only the input and the saved file: the save leaves no temporary behind.
int files_in_work_dir()
{
    DIR *dir = opendir(work_dir.c_str());
    check(dir != nullptr, "work folder gone");
    int files = 0;
    while (dirent *e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, ".."))
            ++files;
    closedir(dir);
    return files;
}

void remove_work_dir()
{
    unlink(input_path.c_str());
    unlink(output_path.c_str());
    rmdir(work_dir.c_str());
}

// A value no reader gives, so a field the reader forgot to set shows up.
void poison_settings()
{
    game_settings = {-7, -7, -7, -7, -7};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Player's constructor draws its colour with makecol.
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(16);

    // A memory file system keeps millions of saves off the disk.
    const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : nullptr;
    if (!base)
        base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    std::string pattern = std::string(base) + "/coilrunner-fuzz-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    work_dir = name.data();
    input_path = work_dir + "/input.dat";
    output_path = work_dir + "/config.dat";
    std::atexit(remove_work_dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    write_input(data, size);
    Contents expected = expected_contents(data, size);

    PlayerList first;
    poison_settings();
    random_seed(LOAD_SEED);
    load_settings(input_path.c_str(), first);
    check(same_settings(game_settings, expected.settings),
          "first load: settings differ from the bytes");
    if (expected.count_beyond_file && first.count() == 0)
        expected.records.clear();
    check_roster(first, expected.records, true);

    unlink(output_path.c_str());
    check(save_settings(output_path.c_str(), first), "save failed");
    check(settings_save_error() != nullptr && settings_save_error()[0] == '\0',
          "successful save left an error text");
    check(files_in_work_dir() == 2, "save left another file beside config.dat");
    std::vector<Record> roster_order(expected.records.rbegin(),
                                     expected.records.rend());
    check(read_file(output_path) == expected_file(expected.settings, roster_order),
          "saved bytes differ");

    PlayerList second;
    poison_settings();
    load_settings(output_path.c_str(), second);
    check(same_settings(game_settings, expected.settings),
          "second load: settings differ");
    check_roster(second, expected.records, false);
    return 0;
}
