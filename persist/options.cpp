#include "persist/options.h"

#include <allegro.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "persist/atomic_file.h"

namespace {

const char *const SECTION = "play";
const char *const KEY_MATCH_TO = "match_to";
const char *const KEY_MATCH_KIND = "match_kind";
const char *const KEY_STANDINGS = "standings";
const char *const KEY_FAIR_STARTS = "fair_starts";
// This machine's name in games across machines.
const char *const NETWORK_SECTION = "network";
const char *const KEY_NAME = "name";

// Why a save refuses a file whose [play] keys Allegro would not write back
// so that they read as saved.
const char *const OPTIONS_AMBIGUOUS = "its [play] section cannot be written back unambiguously";

// The words of match_kind, indexed by MatchKind.
const char *const MATCH_KIND_WORDS[] = {"points", "wins"};

// What reading a whole file found.
enum FileRead { READ_DONE, READ_MISSING, READ_FAILED };

// Reads the whole regular file path into bytes (at most limit + 1 of them,
// so that a larger file shows as larger). Opening never blocks: a FIFO is
// refused before anyone could write to it.
FileRead read_whole_file(const char *path, long limit, std::string &bytes, std::string &reason)
{
    bytes.clear();
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return READ_MISSING;
        reason = std::strerror(errno);
        return READ_FAILED;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        reason = "not a regular file";
        close(fd);
        return READ_FAILED;
    }
    char buffer[4096];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            reason = std::strerror(errno);
            close(fd);
            return READ_FAILED;
        }
        if (got == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(got));
        if (static_cast<long>(bytes.size()) > limit)
            break;
    }
    close(fd);
    return READ_DONE;
}

// Text of one key of [play] in the current configuration, or null.
const char *value_of(const char *key)
{
    return get_config_string(SECTION, key, nullptr);
}

// A whole decimal number in low..high, with no sign but '-' and nothing
// after it.
bool read_number(const char *text, int low, int high, int &number)
{
    if (!text || !*text)
        return false;
    char *end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high)
        return false;
    number = static_cast<int>(value);
    return true;
}

std::string quoted(const char *text)
{
    return std::string("\"") + text + "\"";
}

// Reads a flag key into flag; false with problem set for any value but 0
// and 1. A missing key leaves flag alone.
bool read_flag(const char *key, bool &flag, std::string &problem)
{
    const char *text = value_of(key);
    if (!text)
        return true;
    int number = 0;
    if (!read_number(text, 0, 1, number)) {
        problem = std::string(key) + " is " + quoted(text) + ", not 0 or 1";
        return false;
    }
    flag = number != 0;
    return true;
}

// The [play] keys of the current configuration into options; false with
// problem set at the first key that holds what no option can be.
bool read_play_section(PlayOptions &options, std::string &problem)
{
    if (const char *text = value_of(KEY_MATCH_TO)) {
        int target = 0;
        if (!read_number(text, 0, MATCH_TO_MAX, target)) {
            problem = std::string(KEY_MATCH_TO) + " is " + quoted(text) + ", not 0 to " +
                      std::to_string(MATCH_TO_MAX);
            return false;
        }
        options.match_to = target;
    }
    if (const char *text = value_of(KEY_MATCH_KIND)) {
        if (std::strcmp(text, MATCH_KIND_WORDS[MATCH_POINTS]) == 0) {
            options.match_kind = MATCH_POINTS;
        } else if (std::strcmp(text, MATCH_KIND_WORDS[MATCH_WINS]) == 0) {
            options.match_kind = MATCH_WINS;
        } else {
            problem = std::string(KEY_MATCH_KIND) + " is " + quoted(text) + ", not " +
                      MATCH_KIND_WORDS[MATCH_POINTS] + " or " + MATCH_KIND_WORDS[MATCH_WINS];
            return false;
        }
    }
    return read_flag(KEY_STANDINGS, options.standings, problem) &&
           read_flag(KEY_FAIR_STARTS, options.fair_starts, problem);
}

// True when bytes are well-formed UTF-8, the text Allegro's configuration
// functions read and write; other bytes would not be written back as they
// were.
bool is_utf8(const std::string &bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        size_t more = 0;
        unsigned long code = 0, least = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if ((lead & 0xE0) == 0xC0) {
            more = 1, code = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            more = 2, code = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            more = 3, code = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (bytes.size() - i <= more)
            return false; // cut short
        for (size_t k = 1; k <= more; ++k) {
            const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += more + 1;
    }
    return true;
}

// Parses bytes as a configuration and takes its [play] keys; Allegro's own
// configuration is put back afterwards.
bool parse_options(const std::string &bytes, PlayOptions &options, std::string &problem)
{
    if (bytes.find('\0') != std::string::npos) {
        problem = "it holds a NUL byte, so it is no text";
        return false;
    }
    if (static_cast<long>(bytes.size()) > OPTIONS_FILE_MAX) {
        problem = "it is larger than " + std::to_string(OPTIONS_FILE_MAX / 1024) + " KiB";
        return false;
    }
    if (!is_utf8(bytes)) {
        problem = "it is not UTF-8 text";
        return false;
    }
    push_config_state();
    set_config_data(bytes.data(), static_cast<int>(bytes.size()));
    bool good = read_play_section(options, problem);
    pop_config_state();
    return good;
}

// Lets Allegro set keys (set_keys, on the configuration in use) over kept
// (the file's present text) in a scratch file beside file_name, and
// returns the text it wrote in text.
bool render_config(const char *file_name, const std::string &kept,
                   const std::function<void()> &set_keys, std::string &text, std::string &reason)
{
    std::string pattern = std::string(file_name) + ".XXXXXX";
    std::vector<char> scratch(pattern.begin(), pattern.end());
    scratch.push_back('\0');
    // The unique name is taken first, then filled with the file's text.
    int fd = mkostemp(scratch.data(), O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    close(fd);
    if (!write_file_atomically(scratch.data(), reinterpret_cast<const unsigned char *>(kept.data()),
                               kept.size(), reason)) {
        unlink(scratch.data());
        return false;
    }
    push_config_state();
    set_config_file(scratch.data());
    set_keys();
    flush_config_file();
    pop_config_state();
    FileRead got = read_whole_file(scratch.data(), OPTIONS_FILE_MAX * 2, text, reason);
    unlink(scratch.data());
    if (got != READ_DONE) {
        if (got == READ_MISSING)
            reason = std::strerror(ENOENT);
        return false;
    }
    return true;
}

// Sets the [play] keys to options in the configuration in use, over kept.
void set_play_keys(const std::string &kept, const PlayOptions &options)
{
    // A key given more than once is written once: Allegro reads the first
    // and replaces only that, so every one goes before the key is set.
    for (const char *key : {KEY_MATCH_TO, KEY_MATCH_KIND, KEY_STANDINGS, KEY_FAIR_STARTS})
        for (size_t line = 0; line <= kept.size() && value_of(key); ++line)
            set_config_string(SECTION, key, nullptr);
    set_config_int(SECTION, KEY_MATCH_TO, options.match_to);
    const int kind = options.match_kind == MATCH_WINS ? MATCH_WINS : MATCH_POINTS;
    set_config_string(SECTION, KEY_MATCH_KIND, MATCH_KIND_WORDS[kind]);
    set_config_int(SECTION, KEY_STANDINGS, options.standings ? 1 : 0);
    set_config_int(SECTION, KEY_FAIR_STARTS, options.fair_starts ? 1 : 0);
}

} // namespace

OptionsLoad load_options(const char *file_name, PlayOptions &options, std::string &problem)
{
    options = DEFAULT_PLAY_OPTIONS;
    problem.clear();
    std::string bytes;
    switch (read_whole_file(file_name, OPTIONS_FILE_MAX, bytes, problem)) {
    case READ_MISSING:
        return OPTIONS_DEFAULTS;
    case READ_FAILED:
        return OPTIONS_UNREADABLE;
    case READ_DONE:
        break;
    }
    PlayOptions read = DEFAULT_PLAY_OPTIONS;
    if (!parse_options(bytes, read, problem))
        return OPTIONS_DAMAGED;
    options = read;
    return OPTIONS_LOADED;
}

bool options_may_be_saved(OptionsLoad result)
{
    return result == OPTIONS_LOADED || result == OPTIONS_DEFAULTS;
}

bool save_options(const char *file_name, const PlayOptions &options, std::string &reason)
{
    reason.clear();
    std::string kept;
    if (read_whole_file(file_name, OPTIONS_FILE_MAX, kept, reason) == READ_FAILED)
        return false;
    std::string text;
    if (!render_config(
            file_name, kept, [&kept, &options] { set_play_keys(kept, options); }, text, reason))
        return false;
    // Allegro matches section names without regard to case but may add the
    // keys elsewhere; a file it cannot write back so that it reads as saved
    // is left as it is.
    PlayOptions written = DEFAULT_PLAY_OPTIONS;
    std::string problem;
    if (!parse_options(text, written, problem) || !same_play_options(written, options)) {
        reason = OPTIONS_AMBIGUOUS;
        return false;
    }
    return write_file_atomically(file_name, reinterpret_cast<const unsigned char *>(text.data()),
                                 text.size(), reason);
}

std::string load_machine_name(const char *file_name)
{
    std::string bytes, problem;
    PlayOptions unused = DEFAULT_PLAY_OPTIONS;
    if (read_whole_file(file_name, OPTIONS_FILE_MAX, bytes, problem) != READ_DONE ||
        !parse_options(bytes, unused, problem))
        return std::string();
    push_config_state();
    set_config_data(bytes.data(), static_cast<int>(bytes.size()));
    const std::string name = get_config_string(NETWORK_SECTION, KEY_NAME, "");
    pop_config_state();
    return name;
}

bool save_machine_name(const char *file_name, const std::string &name, std::string &reason)
{
    reason.clear();
    std::string kept;
    const FileRead found = read_whole_file(file_name, OPTIONS_FILE_MAX, kept, reason);
    PlayOptions unused = DEFAULT_PLAY_OPTIONS;
    if (found == READ_FAILED ||
        (found == READ_DONE && !parse_options(kept, unused, reason))) {
        if (reason.empty())
            reason = "the file cannot be used";
        return false;
    }
    std::string text;
    auto set_name = [&kept, &name] {
        for (size_t line = 0;
             line <= kept.size() && get_config_string(NETWORK_SECTION, KEY_NAME, nullptr); ++line)
            set_config_string(NETWORK_SECTION, KEY_NAME, nullptr);
        set_config_string(NETWORK_SECTION, KEY_NAME, name.c_str());
    };
    if (!render_config(file_name, kept, set_name, text, reason))
        return false;
    return write_file_atomically(file_name, reinterpret_cast<const unsigned char *>(text.data()),
                                 text.size(), reason);
}
