#include "persist/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "game/player.h"
#include "game/player_list.h"
#include "game/settings.h"
#include "persist/atomic_file.h"
#include "persist/record.h"
#include "shell/out_of_memory.h"

// The five settings, then the player count.
static constexpr size_t SETTINGS_BYTES = 20;
static constexpr size_t HEADER_BYTES = 24;
// The most a single read asks for: a record's bytes arrive in pieces of
// this size, so a claimed length costs memory only as its bytes come in.
static constexpr size_t READ_PIECE = 64 * 1024;

static std::string load_error;
static std::string save_error;
static int save_errno = 0;

// The settings fields in file order.
static int32_t *const SETTING_FIELDS[] = {&game_settings.speed, &game_settings.width,
                                          &game_settings.height, &game_settings.mortar_fire,
                                          &game_settings.mortar_delay};

// ---------------------------------------------------------------- loading

// Opens file_name when it is a regular file (open_regular_file). Null with
// SETTINGS_DEFAULTS (missing, or no regular file), SETTINGS_UNREADABLE or
// SETTINGS_OUT_OF_MEMORY in result otherwise.
static FILE *open_regular(const char *file_name, SettingsLoad &result)
{
    int error = 0;
    FILE *in = open_regular_file(file_name, error);
    if (in)
        return in;
    if (error == 0 || error == ENOENT || error == ENOTDIR || error == EISDIR) {
        result = SETTINGS_DEFAULTS;
    } else {
        result = error == ENOMEM ? SETTINGS_OUT_OF_MEMORY : SETTINGS_UNREADABLE;
        load_error = std::strerror(error);
    }
    return nullptr;
}

// Appends up to count bytes of in to bytes, in bounded pieces. Returns the
// number appended; fewer than count means the end of the file or an error.
static size_t read_more(FILE *in, std::vector<unsigned char> &bytes, size_t count)
{
    size_t total = 0;
    while (total < count) {
        size_t piece = count - total < READ_PIECE ? count - total : READ_PIECE;
        size_t start = bytes.size();
        bytes.resize(start + piece);
        size_t got = std::fread(bytes.data() + start, 1, piece, in);
        bytes.resize(start + got);
        total += got;
        if (got < piece)
            break;
    }
    return total;
}

// What the file holds of the next record.
enum RecordRead {
    RECORD_WHOLE, // all of it
    RECORD_CUT,   // its start: the file ends (or fails) inside it
    RECORD_NONE   // nothing, or a negative name length: the roster ends
};

// Reads the next record's bytes into record.
static RecordRead read_record_bytes(FILE *in, std::vector<unsigned char> &record)
{
    record.clear();
    const size_t got = read_more(in, record, 4);
    if (got == 0)
        return RECORD_NONE;
    if (got < 4)
        return RECORD_CUT;
    int32_t length = get_le32(record.data());
    if (length < 0)
        return RECORD_NONE;
    size_t rest = PLAYER_RECORD_FIXED_BYTES - 4 + static_cast<size_t>(length);
    return read_more(in, record, rest) == rest ? RECORD_WHOLE : RECORD_CUT;
}

// Pushes the stored players onto roster. A record the file ends in is the
// last player, with what the file holds of it and a new player's values
// beyond; the roster ends where the file does, so a count beyond what the
// file holds makes no more players, and the walk ends with the file
// whatever the count.
static void read_players(FILE *in, int32_t count, PlayerList &roster)
{
    std::vector<unsigned char> record;
    for (int32_t i = 0; i < count; ++i) {
        std::unique_ptr<Player> player(new Player);
        const RecordRead read = read_record_bytes(in, record);
        if (read == RECORD_NONE)
            return;
        if (read == RECORD_CUT) {
            player->read_cut_record(record.data(), record.size());
            roster.push_front(player.release());
            return;
        }
        if (player->read_record(record.data(), record.size()) == 0)
            return;
        roster.push_front(player.release());
    }
}

// The whole load on an open file.
static SettingsLoad read_settings_file(FILE *in, PlayerList &roster)
{
    unsigned char header[HEADER_BYTES];
    size_t got = std::fread(header, 1, sizeof header, in);
    if (got < SETTINGS_BYTES)
        return ferror(in) ? SETTINGS_UNREADABLE : SETTINGS_DEFAULTS;
    const unsigned char *at = header;
    for (int32_t *field : SETTING_FIELDS) {
        *field = get_le32(at);
        at += 4;
    }
    // The menu divides by the speed.
    if (game_settings.speed < 1)
        game_settings.speed = DEFAULT_SPEED;
    if (got == HEADER_BYTES)
        read_players(in, get_le32(header + SETTINGS_BYTES), roster);
    return ferror(in) ? SETTINGS_UNREADABLE : SETTINGS_LOADED;
}

SettingsLoad load_settings(const char *file_name, PlayerList &roster)
{
    load_error.clear();
    reset_game_settings();
    SettingsLoad result = SETTINGS_LOADED;
    FILE *in = open_regular(file_name, result);
    if (!in)
        return result;
    // The reads keep errno from the failing call for the message.
    errno = 0;
    try {
        // A roster too large for the memory there is gives its own result.
        AllocationsMayFail fallible;
        result = read_settings_file(in, roster);
    } catch (const std::bad_alloc &) {
        result = SETTINGS_OUT_OF_MEMORY;
    }
    if (result == SETTINGS_UNREADABLE)
        load_error = std::strerror(errno ? errno : EIO);
    if (result != SETTINGS_LOADED && result != SETTINGS_OUT_OF_MEMORY)
        reset_game_settings();
    std::fclose(in);
    return result;
}

const char *settings_load_error()
{
    return load_error.c_str();
}

// ----------------------------------------------------------------- saving

// Writes the header and every record of the roster (a PlayerList), walking
// the list once from its head.
static bool write_contents(FILE *out, const void *contents)
{
    const PlayerList &roster = *static_cast<const PlayerList *>(contents);
    unsigned char header[HEADER_BYTES];
    unsigned char *at = header;
    for (const int32_t *field : SETTING_FIELDS) {
        put_le32(at, *field);
        at += 4;
    }
    put_le32(at, roster.count());
    fwrite(header, 1, sizeof header, out);
    for (const PlayerNode *node = roster.head(); node; node = node->next)
        node->player->write_record(out);
    return !ferror(out);
}

bool save_settings(const char *file_name, const PlayerList &roster)
{
    WriteFailure failure;
    const bool saved = replace_file(file_name, write_contents, &roster, failure);
    save_error = failure.reason;
    save_errno = failure.error;
    return saved;
}

bool settings_save_out_of_space()
{
    return save_errno == ENOSPC || save_errno == EDQUOT;
}

void reset_settings_file()
{
    save_error.clear();
    save_errno = 0;
}

const char *settings_save_error()
{
    return save_error.c_str();
}
