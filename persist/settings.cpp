#include "persist/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/player.h"
#include "game/player_list.h"
#include "game/settings.h"
#include "persist/record.h"

// The five settings, then the player count.
static constexpr size_t SETTINGS_BYTES = 20;
static constexpr size_t HEADER_BYTES = 24;

static std::string save_error;

// The settings fields in file order.
static int32_t *const SETTING_FIELDS[] = {
    &game_settings.speed, &game_settings.width, &game_settings.height,
    &game_settings.mortar_fire, &game_settings.mortar_delay};

// Reads a regular file whole; the buffer never grows past the file's size,
// whatever the numbers inside it claim. False when it cannot be read.
static bool read_whole_file(const char *file_name, std::vector<unsigned char> &bytes)
{
    FILE *in = fopen(file_name, "rb");
    if (!in)
        return false;
    struct stat info;
    bool readable = fstat(fileno(in), &info) == 0 && S_ISREG(info.st_mode);
    if (readable) {
        bytes.resize(static_cast<size_t>(info.st_size));
        if (!bytes.empty())
            bytes.resize(fread(bytes.data(), 1, bytes.size(), in));
        readable = !ferror(in);
    }
    fclose(in);
    return readable;
}

// Pushes the stored players onto roster, stopping at the first record that
// the bytes cannot hold. A count beyond what the file holds (a file cut
// short) thus keeps every complete record before the cut; each record uses
// at least its fixed bytes, so the walk ends with the file whatever the count.
static void read_players(const std::vector<unsigned char> &bytes, PlayerList &roster)
{
    if (bytes.size() < HEADER_BYTES)
        return;
    int32_t count = get_le32(&bytes[SETTINGS_BYTES]);
    size_t offset = HEADER_BYTES;
    for (int32_t i = 0; i < count; ++i) {
        Player *player = new Player;
        size_t used = player->read_record(bytes.data() + offset, bytes.size() - offset);
        if (used == 0) {
            delete player;
            return;
        }
        roster.push_front(player);
        offset += used;
    }
}

void load_settings(const char *file_name, PlayerList &roster)
{
    std::vector<unsigned char> bytes;
    if (!read_whole_file(file_name, bytes) || bytes.size() < SETTINGS_BYTES) {
        reset_game_settings();
        return;
    }
    const unsigned char *at = bytes.data();
    for (int32_t *field : SETTING_FIELDS) {
        *field = get_le32(at);
        at += 4;
    }
    // The menu divides by the speed.
    if (game_settings.speed < 1)
        game_settings.speed = DEFAULT_SPEED;
    read_players(bytes, roster);
}

static bool write_contents(FILE *out, const PlayerList &roster)
{
    unsigned char header[HEADER_BYTES];
    unsigned char *at = header;
    for (const int32_t *field : SETTING_FIELDS) {
        put_le32(at, *field);
        at += 4;
    }
    put_le32(at, roster.count());
    fwrite(header, 1, sizeof header, out);
    for (int32_t i = 0; i < roster.count(); ++i)
        roster.at(i)->write_record(out);
    return !ferror(out);
}

// Keeps the reason of the failure that has just happened.
static bool failed()
{
    save_error = std::strerror(errno ? errno : EIO);
    return false;
}

// As failed, and removes the half-made temporary file.
static bool failed_removing(const std::string &temp)
{
    failed();
    unlink(temp.c_str());
    return false;
}

static std::string folder_of(const char *file_name)
{
    const char *slash = std::strrchr(file_name, '/');
    if (!slash)
        return ".";
    if (slash == file_name)
        return "/";
    return std::string(file_name, slash);
}

// Makes the rename itself durable. A folder that cannot be synced still
// holds the new file, so this is only a best effort.
static void sync_folder(const char *file_name)
{
    int fd = open(folder_of(file_name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// The new contents go to a temporary file beside the old one, reach the disk,
// and only then replace it in one rename: a crash, a full disk or a kill at
// any point leaves either the old file or the new one, never a mix.
bool save_settings(const char *file_name, const PlayerList &roster)
{
    save_error.clear();
    std::string temp = std::string(file_name) + ".tmp";
    unlink(temp.c_str()); // left over by an interrupted save
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return failed();
    FILE *out = fdopen(fd, "wb");
    if (!out) {
        failed_removing(temp);
        close(fd);
        return false;
    }
    errno = 0;
    if (!write_contents(out, roster) || fflush(out) != 0 || fsync(fd) != 0) {
        failed_removing(temp);
        fclose(out);
        return false;
    }
    if (fclose(out) != 0)
        return failed_removing(temp);
    if (rename(temp.c_str(), file_name) != 0)
        return failed_removing(temp);
    sync_folder(file_name);
    return true;
}

void reset_settings_file()
{
    save_error.clear();
}

const char *settings_save_error()
{
    return save_error.c_str();
}
