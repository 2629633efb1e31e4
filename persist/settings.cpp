#include "persist/settings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "game/player.h"
#include "game/player_list.h"
#include "game/settings.h"
#include "persist/atomic_file.h"
#include "persist/folder_lock.h"
#include "persist/record.h"

// The five settings, then the player count.
static constexpr size_t SETTINGS_BYTES = 20;
static constexpr size_t HEADER_BYTES = 24;
// The most a single read asks for: a record's bytes arrive in pieces of
// this size, so a claimed length costs memory only as its bytes come in.
static constexpr size_t READ_PIECE = 64 * 1024;
// Temporary files are named after the file they replace plus this and a
// unique ending.
static const char TEMP_INFIX[] = ".tmp";

static std::string load_error;
static std::string save_error;

// The settings fields in file order.
static int32_t *const SETTING_FIELDS[] = {&game_settings.speed, &game_settings.width,
                                          &game_settings.height, &game_settings.mortar_fire,
                                          &game_settings.mortar_delay};

// ---------------------------------------------------------------- loading

// Opens file_name for reading only when it is a regular file. The open does
// not block (O_NONBLOCK: a FIFO with no writer, a device) and the type is
// checked on the descriptor itself, so what is checked is what is read.
// Null with SETTINGS_DEFAULTS or SETTINGS_UNREADABLE in result otherwise.
static FILE *open_regular(const char *file_name, SettingsLoad &result)
{
    int fd = open(file_name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        int why = errno;
        struct stat info;
        // Missing, or something that is no file (a folder of that name
        // that may not even be listed): start afresh.
        if (why == ENOENT || why == ENOTDIR ||
            (stat(file_name, &info) == 0 && !S_ISREG(info.st_mode))) {
            result = SETTINGS_DEFAULTS;
        } else {
            load_error = std::strerror(why);
            result = SETTINGS_UNREADABLE;
        }
        return nullptr;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        load_error = std::strerror(errno);
        result = SETTINGS_UNREADABLE;
        close(fd);
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        result = SETTINGS_DEFAULTS;
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE *in = fdopen(fd, "rb");
    if (!in) {
        result = errno == ENOMEM ? SETTINGS_OUT_OF_MEMORY : SETTINGS_UNREADABLE;
        load_error = std::strerror(errno);
        close(fd);
    }
    return in;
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

// Reads the next record's bytes into record. False at the end of the file,
// on an error, or where the record is cut short or its length is negative.
static bool read_record_bytes(FILE *in, std::vector<unsigned char> &record)
{
    record.clear();
    if (read_more(in, record, 4) < 4)
        return false;
    int32_t length = get_le32(record.data());
    if (length < 0)
        return false;
    size_t rest = PLAYER_RECORD_FIXED_BYTES - 4 + static_cast<size_t>(length);
    return read_more(in, record, rest) == rest;
}

// Pushes the stored players onto roster, stopping at the first record that
// the file cannot complete. A count beyond what the file holds (a file cut
// short) thus keeps every complete record before the cut, and the walk ends
// with the file whatever the count.
static void read_players(FILE *in, int32_t count, PlayerList &roster)
{
    std::vector<unsigned char> record;
    for (int32_t i = 0; i < count; ++i) {
        std::unique_ptr<Player> player(new Player);
        if (!read_record_bytes(in, record) ||
            player->read_record(record.data(), record.size()) == 0)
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

// Writes the header and every record, walking the list once from its head.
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
    for (const PlayerNode *node = roster.head(); node; node = node->next)
        node->player->write_record(out);
    return !ferror(out);
}

// Keeps the reason of the failure that has just happened.
static bool failed()
{
    save_error = std::strerror(errno ? errno : EIO);
    return false;
}

static bool failed_because(const char *reason)
{
    save_error = reason;
    return false;
}

// As failed, and removes the half-made temporary file.
static bool failed_removing(const std::string &temp)
{
    failed();
    unlink(temp.c_str());
    return false;
}

static std::string base_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows file_name through any symbolic links to the path of the file
// itself, which need not exist yet (a link to a missing file leads to where
// it will be made). False with errno set (ELOOP) when the links go round.
static bool follow_links(const char *file_name, std::string &path)
{
    path = file_name;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return true;
        char target[PATH_MAX];
        ssize_t length = readlink(path.c_str(), target, sizeof target);
        if (length < 0)
            return false;
        if (static_cast<size_t>(length) >= sizeof target) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::string link(target, static_cast<size_t>(length));
        path = link[0] == '/' ? link : folder_of(path) + "/" + link;
    }
    errno = ELOOP;
    return false;
}

// A fresh ending for a temporary name: the process, the clock and a count,
// mixed so that two processes, or two saves of one, never pick alike.
static std::string unique_ending()
{
    static uint32_t count = 0;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t bits = (static_cast<uint64_t>(getpid()) << 32) ^ static_cast<uint64_t>(now.tv_nsec) ^
                    (static_cast<uint64_t>(now.tv_sec) << 20) ^ (++count * 0x9E3779B97F4A7C15ull);
    bits ^= bits >> 29;
    bits *= 0xBF58476D1CE4E5B9ull;
    bits ^= bits >> 32;
    static const char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string ending;
    for (int i = 0; i < 10; ++i) {
        ending += DIGITS[bits % 36];
        bits /= 36;
    }
    return ending;
}

// Creates a temporary file beside path that no other process has: the name
// is new and the create exclusive. The file is locked at once (flock), which
// marks it as in use until this process closes it or dies. Returns the
// descriptor, or -1 with errno set.
static int create_temporary(const std::string &path, std::string &temp)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = path + TEMP_INFIX + unique_ending();
        int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            flock(fd, LOCK_EX | LOCK_NB);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

// Removes one leftover temporary file when no process has it locked any
// more (its saver died), and only the file that was checked.
static void remove_if_abandoned(const std::string &temp)
{
    int fd = open(temp.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat opened, named;
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        lstat(temp.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino)
        unlink(temp.c_str());
    close(fd);
}

// Clears what interrupted saves of path left. Only in a folder whose lock
// this process holds: there no other game saves, and a file of another
// process reaching in through a link is spared by its own lock.
static void remove_abandoned_temporaries(const std::string &path)
{
    const std::string folder = folder_of(path);
    if (!folder_lock_covers(folder.c_str()))
        return;
    const std::string prefix = base_of(path) + TEMP_INFIX;
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> found;
    while (const dirent *entry = readdir(dir))
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0)
            found.push_back(folder + "/" + entry->d_name);
    closedir(dir);
    for (const std::string &temp : found)
        remove_if_abandoned(temp);
}

// What the file about to be replaced allows. Sets mode to its permission
// bits when there is one (had_file), and fails, with the reason kept, when
// it is not a regular file or this process may not write it.
static bool may_replace(const std::string &path, bool &had_file, mode_t &mode)
{
    struct stat info;
    had_file = stat(path.c_str(), &info) == 0;
    if (!had_file)
        return errno == ENOENT || failed();
    if (S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        return failed();
    }
    if (!S_ISREG(info.st_mode))
        return failed_because("Not a regular file");
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return failed();
    mode = info.st_mode & 0777;
    return true;
}

// The new contents go to a temporary file of this save's own beside the old
// one, reach the disk, and only then replace it in one rename: a crash, a
// full disk or a kill at any point, of this saver or of another, leaves
// either the old file or a new one whole, never a mix.
bool save_settings(const char *file_name, const PlayerList &roster)
{
    save_error.clear();
    std::string path;
    if (!follow_links(file_name, path))
        return failed();
    bool had_file = false;
    mode_t mode = 0;
    if (!may_replace(path, had_file, mode))
        return false;
    remove_abandoned_temporaries(path);
    std::string temp;
    int fd = create_temporary(path, temp);
    if (fd < 0)
        return failed();
    if (had_file && fchmod(fd, mode) != 0) {
        failed_removing(temp);
        close(fd);
        return false;
    }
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
    // A second descriptor keeps the temporary file's lock past fclose, until
    // the rename has taken its name away.
    int lock = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    bool placed = fclose(out) == 0 && rename(temp.c_str(), path.c_str()) == 0;
    if (!placed)
        failed_removing(temp);
    if (lock >= 0)
        close(lock);
    if (!placed)
        return false;
    sync_folder_of(path);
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
