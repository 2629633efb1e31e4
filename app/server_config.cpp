/*
 * Fills a ServerConfig from one file in two passes, stopping at the first problem found.
 * load_options goes first and settles whether the file is usable; then the same file becomes
 * Allegro's current configuration and the [server] keys are read from it through a table of names,
 * ranges and destinations. Unknown keys are looked for before any [server] value is stored. One
 * problem string is handed down through the steps, and a false return brings its text back to the
 * caller.
 */
#include "app/server_config.h"

#include <allegro.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "game/round.h"
#include "persist/options.h"
#include "shell/text.h"

namespace {

const char *const SERVER_SECTION = "server";
const char *const PLAY_SECTION = "play";
constexpr int SERVER_SIZE_MAX = 4096;
constexpr int SERVER_SPEED_MAX = 100;
constexpr int SERVER_MORTAR_DELAY_MAX = 100000;
constexpr int SERVER_DELAY_FLOOR_MAX = 255;

// One key of [server]: where it goes and the range it takes.
struct ServerKey {
    const char *name;
    int low, high;
    // Gives the address of the int to fill inside config, so one loop can store every numeric key.
    int *(*field)(ServerConfig &config);
};

// A row here is enough for a new numeric key, as the unknown-key check and the reading loop both
// walk this table.
const ServerKey SERVER_KEYS[] = {
    {"width", PLAY_WIDTH_MIN, SERVER_SIZE_MAX, [](ServerConfig &c) { return &c.settings.width; }},
    {"height", PLAY_HEIGHT_MIN, SERVER_SIZE_MAX,
     [](ServerConfig &c) { return &c.settings.height; }},
    {"speed", 1, SERVER_SPEED_MAX, [](ServerConfig &c) { return &c.settings.speed; }},
    {"mortar", 0, 1, [](ServerConfig &c) { return &c.settings.mortar_fire; }},
    {"mortar_delay", 1, SERVER_MORTAR_DELAY_MAX,
     [](ServerConfig &c) { return &c.settings.mortar_delay; }},
    {"input_delay", 1, SERVER_DELAY_FLOOR_MAX, [](ServerConfig &c) { return &c.delay_floor; }},
    {"pause_ms", 0, SERVER_PAUSE_MS_MAX, [](ServerConfig &c) { return &c.pause_ms; }},
    {"capacity", 2, NET_MACHINES_MAX, [](ServerConfig &c) { return &c.capacity; }},
    {"listed", 0, 1, [](ServerConfig &c) { return &c.listed; }},
    {"prediction", 0, 1, [](ServerConfig &c) { return &c.prediction; }},
};
// The one key of [server] that is a text: the game's name.
const char *const NAME_KEY = "name";
// Serves to recognise names, not to read values; a [play] key missing from this list makes the
// server refuse the file.
const char *const PLAY_KEYS[] = {"match_to", "match_kind", "standings", "fair_starts"};

// A whole decimal number in low..high with nothing after it.
bool read_number(const char *text, int low, int high, int &number)
{
    // An empty text could otherwise pass as 0, since strtol converts nothing and leaves end on the
    // terminator.
    if (!*text)
        return false;
    char *end = nullptr;
    // strtol does not clear errno on success, so an older error would refuse a good number.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // The range is tested on the long, before the cast could cut it. For 1 to 100, "5" is taken,
    // "5ms" stops at the m and "101" is too high.
    if (errno != 0 || *end != '\0' || value < low || value > high)
        return false;
    number = static_cast<int>(value);
    return true;
}

bool known(const char *name, const char *const *names, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (std::strcmp(name, names[i]) == 0)
            return true;
    return false;
}

// The first key of section not among names, or "" when all are known.
std::string unknown_key(const char *section, const char *const *names, size_t count)
{
    const char **entries = nullptr;
    const int n = list_config_entries(section, &entries);
    std::string found;
    for (int i = 0; i < n && found.empty(); ++i)
        if (!known(entries[i], names, count))
            found = entries[i];
    // Frees the list on every path; found is a copy and outlives it.
    free_config_entries(&entries);
    return found;
}

// The game's name: 1 to NET_NAME_MAX bytes of UTF-8 text, nothing below a
// space (it is drawn in every machine's LAN list).
bool read_name(ServerConfig &config, std::string &problem)
{
    const char *text = get_config_string(SERVER_SECTION, NAME_KEY, nullptr);
    if (!text)
        return true;
    const std::string name = text;
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would count as below a space
    // without the cast.
    const bool control = std::any_of(name.begin(), name.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    // The size is in bytes, not letters, and a name that drawable_text would alter is refused, not
    // stored altered.
    if (name.empty() || name.size() > NET_NAME_MAX || control ||
        drawable_text(name.data(), name.size()) != name) {
        problem = std::string(NAME_KEY) + " is \"" + drawable_string(text) +
                  "\", not a text of 1 to " + std::to_string(NET_NAME_MAX) + " bytes";
        return false;
    }
    config.name = name;
    return true;
}

// The [server] keys of the current configuration into config.
bool read_server_section(ServerConfig &config, std::string &problem)
{
    const char *names[sizeof SERVER_KEYS / sizeof SERVER_KEYS[0] + 1];
    size_t count = 0;
    for (const ServerKey &key : SERVER_KEYS)
        names[count++] = key.name;
    names[count++] = NAME_KEY;
    std::string unknown = unknown_key(SERVER_SECTION, names, count);
    if (unknown.empty())
        unknown = unknown_key(PLAY_SECTION, PLAY_KEYS, sizeof PLAY_KEYS / sizeof PLAY_KEYS[0]);
    if (!unknown.empty()) {
        problem = unknown + " is no key of the server's configuration";
        return false;
    }
    for (const ServerKey &key : SERVER_KEYS) {
        // The null default tells a missing key, which keeps config's value, from an empty one,
        // which read_number refuses.
        const char *text = get_config_string(SERVER_SECTION, key.name, nullptr);
        if (!text)
            continue;
        if (!read_number(text, key.low, key.high, *key.field(config))) {
            // Neighbouring limits read as a choice: 0 and 1 give "0 or 1", 1 and 100 give "1 to
            // 100".
            const char *between = key.high == key.low + 1 ? " or " : " to ";
            problem = std::string(key.name) + " is \"" + text + "\", not " +
                      std::to_string(key.low) + between + std::to_string(key.high);
            return false;
        }
    }
    return read_name(config, problem);
}

} // namespace

bool load_server_config(const char *file_name, ServerConfig &config, std::string &problem)
{
    // The [play] section, and every check of the file as a text, as the
    // game reads options.cfg.
    switch (load_options(file_name, config.options, problem)) {
    // Falling back on defaults counts as failure here, reported with the system's text for a
    // missing file.
    case OPTIONS_DEFAULTS:
        problem = std::strerror(ENOENT);
        return false;
    case OPTIONS_DAMAGED:
    case OPTIONS_UNREADABLE:
        return false;
    case OPTIONS_LOADED:
        break;
    }
    push_config_state();
    set_config_file(file_name);
    // The result is held so that the pop runs on failure too and the caller's configuration comes
    // back.
    const bool good = read_server_section(config, problem);
    pop_config_state();
    return good;
}
