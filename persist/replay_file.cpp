// The bytes of a replay file. Every count in the file is checked against the
// bytes that remain before anything is allocated for it, so a damaged count
// can never ask for more memory than the file itself holds.
#include "persist/replay_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "persist/atomic_file.h"
#include "persist/record.h"
#include "shell/out_of_memory.h"

// encode_replay puts these four bytes first, and read_header compares them before it looks at the
// version.
const unsigned char REPLAY_MAGIC[4] = {'C', 'R', 'R', 'P'};

namespace {

// The largest state random_seed gives (2^31 - 2); 0 and 2^31 - 1 stick.
constexpr uint32_t RANDOM_STATE_MAX = 0x7ffffffe;
// The bits of version 2's options word; every other bit is 0.
constexpr uint32_t REPLAY_OPTION_FAIR_STARTS = 1u;
constexpr uint32_t REPLAY_OPTION_ACROSS_MACHINES = 2u;
// The mask of allowed bits, here 3. An options word of 4 has a bit outside it and read_header
// refuses it, so a new option must be added here as well.
constexpr uint32_t REPLAY_OPTIONS_KNOWN = REPLAY_OPTION_FAIR_STARTS | REPLAY_OPTION_ACROSS_MACHINES;

// Packs the two flags into one word: both set give 3, neither gives 0. replay_version_for also
// uses the result, since a word other than 0 needs at least version 2.
uint32_t options_word(const RoundRecording &recording)
{
    return (recording.fair_starts ? REPLAY_OPTION_FAIR_STARTS : 0) |
           (recording.across_machines ? REPLAY_OPTION_ACROSS_MACHINES : 0);
}

// Appends four bytes, least significant first. The cast keeps the bits, so a negative number
// passed in as uint32_t comes back unchanged through take_i32.
void put32(std::vector<unsigned char> &out, uint32_t value)
{
    unsigned char bytes[4];
    put_le32(bytes, static_cast<int32_t>(value));
    out.insert(out.end(), bytes, bytes + 4);
}

// Lays out seven bytes: four of step, two of worm with the low byte first, one of command. Worm
// 300 is written as 44, 1. read_commands takes them apart in the same order, so the two must
// change together.
void put_command(std::vector<unsigned char> &out, const RecordedCommand &entry)
{
    put32(out, entry.step);
    out.push_back(static_cast<unsigned char>(entry.worm));
    out.push_back(static_cast<unsigned char>(entry.worm >> 8));
    out.push_back(static_cast<unsigned char>(entry.command));
}

// A reading position that never passes the end of the bytes.
struct Cursor {
    // at and left describe one position and must move together: code that reads through at
    // directly has to check left first and then lower it by as much as at advances.
    const unsigned char *at;
    size_t left;

    // On false neither the position nor value has changed. Callers that ignore the result must
    // have checked beforehand that four bytes remain.
    bool take32(uint32_t &value)
    {
        if (left < 4)
            return false;
        value = static_cast<uint32_t>(get_le32(at));
        at += 4;
        left -= 4;
        return true;
    }
    bool take_i32(int32_t &value)
    {
        uint32_t bits;
        if (!take32(bits))
            return false;
        value = static_cast<int32_t>(bits);
        return true;
    }
};

// Returns false whatever the text, so a reader can set the reason and give up in one statement.
bool refuse(std::string &reason, const char *text)
{
    reason = text;
    return false;
}

// The order of the fields is the file's order and must match the list in encode_replay. No reason
// is set here; read_header supplies it for the whole header.
bool read_settings(Cursor &in, GameSettings &settings)
{
    int32_t *const fields[] = {&settings.speed, &settings.width, &settings.height,
                               &settings.mortar_fire, &settings.mortar_delay};
    for (int32_t *field : fields)
        if (!in.take_i32(*field))
            return false;
    return true;
}

// Reads the players; false with reason set when they are cut short.
bool read_players(Cursor &in, uint32_t count, std::vector<RecordedPlayer> &players,
                  std::string &reason)
{
    // Dividing what remains, rather than multiplying count, means no count can overflow its way
    // past the check. It bounds the reserve below by what the file could hold if all names were
    // empty.
    if (count > in.left / REPLAY_PLAYER_FIXED_BYTES)
        return refuse(reason, "cut short (the players do not fit in the file)");
    players.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length;
        // The check before the loop allowed for empty names only. Names already read have used up
        // bytes, so the fixed part is checked again for each player; after it the four reads of
        // numbers in this round cannot run short.
        if (in.left < REPLAY_PLAYER_FIXED_BYTES)
            return refuse(reason, "cut short (inside the players)");
        in.take32(length);
        // The length itself has been taken, so the subtraction cannot go below zero, and it keeps
        // room for the three numbers after the name. As encode_replay writes them these take 12
        // bytes: with 20 left, a name of 8 passes and one of 9 is refused.
        if (length > in.left - (REPLAY_PLAYER_FIXED_BYTES - 4))
            return refuse(reason, "cut short (inside a player's name)");
        RecordedPlayer player;
        player.name.assign(reinterpret_cast<const char *>(in.at), length);
        in.at += length;
        in.left -= length;
        in.take_i32(player.colour);
        in.take_i32(player.turn_sound);
        in.take_i32(player.control);
        players.push_back(player);
    }
    return true;
}

// Reads the commands and checks each against the players, the steps and
// the entry before it.
bool read_commands(Cursor &in, const RoundRecording &recording,
                   std::vector<RecordedCommand> &commands, std::string &reason)
{
    uint32_t count;
    if (!in.take32(count))
        return refuse(reason, "cut short (before the command count)");
    // Commands are all of one size, so this single check covers the whole loop: the unchecked
    // take32 and the direct reads through in.at rely on it.
    if (count > in.left / REPLAY_COMMAND_BYTES)
        return refuse(reason, "cut short (the commands do not fit in the file)");
    commands.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        RecordedCommand entry;
        in.take32(entry.step);
        // take32 has moved past the step, so at[0] and at[1] are the worm's low and high bytes: 44
        // and 1 give 44 + 256 = 300.
        entry.worm = static_cast<uint16_t>(in.at[0] | in.at[1] << 8);
        const unsigned char command = in.at[2];
        in.at += 3;
        in.left -= 3;
        if (entry.worm >= recording.players.size())
            return refuse(reason, "damaged: a command for a worm that is not there");
        // Tested as a plain byte, before the cast below, so no value outside the known commands
        // becomes a SteerCommand.
        if (command >= STEER_COMMAND_END)
            return refuse(reason, "damaged: an unknown steering command");
        // Steps count from 0, so a recording of 100 steps takes commands at 0 to 99, and one of 0
        // steps takes none.
        if (entry.step >= recording.steps)
            return refuse(reason, "damaged: a command after the last step");
        if (!commands.empty()) {
            // The pair of step and worm must rise strictly. After step 5, worm 2, an entry for
            // step 5, worm 3 or step 6, worm 0 passes, while step 5 with worm 2 or 1 is refused. A
            // worm thus has at most one command in a step.
            const RecordedCommand &before = commands.back();
            if (entry.step < before.step ||
                (entry.step == before.step && entry.worm <= before.worm))
                return refuse(reason, "damaged: commands out of order");
        }
        entry.command = static_cast<SteerCommand>(command);
        commands.push_back(entry);
    }
    return true;
}

// Reads version 3's drops and checks each against the players, the steps
// and the drop before it; a worm is dropped once.
bool read_drops(Cursor &in, const RoundRecording &recording, std::vector<RecordedDrop> &drops,
                std::string &reason)
{
    uint32_t count;
    if (!in.take32(count))
        return refuse(reason, "cut short (before the drop count)");
    // replay_version_for picks version 3 only when there are drops, so a count of 0 contradicts
    // the version.
    if (count == 0)
        return refuse(reason, "damaged: a version-3 file without drops");
    if (count > in.left / REPLAY_DROP_BYTES)
        return refuse(reason, "cut short (the drops do not fit in the file)");
    if (count > recording.players.size())
        return refuse(reason, "damaged: more drops than players");
    // Indexed by worm number, so the check of drop.worm against the players has to come before any
    // use of it.
    std::vector<bool> dropped(recording.players.size(), false);
    drops.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        RecordedDrop drop;
        in.take32(drop.step);
        drop.worm = static_cast<uint16_t>(in.at[0] | in.at[1] << 8);
        in.at += 2;
        in.left -= 2;
        if (drop.worm >= recording.players.size())
            return refuse(reason, "damaged: a drop of a worm that is not there");
        // Unlike a command, a drop may stand at the step count itself: with 100 steps, a drop at
        // 100 passes and one at 101 is refused.
        if (drop.step > recording.steps)
            return refuse(reason, "damaged: a drop after the last step");
        if (dropped[drop.worm])
            return refuse(reason, "damaged: a worm dropped twice");
        // Drops of one step go by rising worm number. An equal pair needs no test here, because
        // the same worm twice has been refused just above.
        if (!drops.empty() && (drop.step < drops.back().step ||
                               (drop.step == drops.back().step && drop.worm < drops.back().worm)))
            return refuse(reason, "damaged: drops out of order");
        dropped[drop.worm] = true;
        drops.push_back(drop);
    }
    return true;
}

} // namespace

// Gives the lowest version that can hold the recording. Drops decide first: with them it is 3 even
// when no option is set, and the options word is then written as 0, which read_header accepts for
// version 3 but not for version 2.
uint32_t replay_version_for(const RoundRecording &recording)
{
    return !recording.drops.empty() ? 3 : options_word(recording) != 0 ? 2 : 1;
}

// Writes the sections in the order decode_replay reads them: header, players, commands, drops.
// Nothing is checked here; write_replay_file asks replay_writable first. A change of layout must
// also be made in the readers and in encoded_replay_size.
std::vector<unsigned char> encode_replay(const RoundRecording &recording)
{
    std::vector<unsigned char> out(REPLAY_MAGIC, REPLAY_MAGIC + 4);
    const uint32_t version = replay_version_for(recording);
    put32(out, version);
    const GameSettings &s = recording.settings;
    for (int32_t value : {s.speed, s.width, s.height, s.mortar_fire, s.mortar_delay})
        put32(out, static_cast<uint32_t>(value));
    put32(out, recording.random_state);
    put32(out, static_cast<uint32_t>(recording.mortar_countdown));
    put32(out, recording.steps);
    put32(out, static_cast<uint32_t>(recording.players.size()));
    // The options word follows the player count, so the header up to that count is laid out alike
    // in all versions.
    if (version >= 2)
        put32(out, options_word(recording));
    for (const RecordedPlayer &player : recording.players) {
        put32(out, static_cast<uint32_t>(player.name.size()));
        out.insert(out.end(), player.name.begin(), player.name.end());
        for (int32_t value : {player.colour, player.turn_sound, player.control})
            put32(out, static_cast<uint32_t>(value));
    }
    put32(out, static_cast<uint32_t>(recording.commands.size()));
    for (const RecordedCommand &entry : recording.commands)
        put_command(out, entry);
    if (version >= 3) {
        put32(out, static_cast<uint32_t>(recording.drops.size()));
        for (const RecordedDrop &drop : recording.drops) {
            put32(out, drop.step);
            out.push_back(static_cast<unsigned char>(drop.worm));
            out.push_back(static_cast<unsigned char>(drop.worm >> 8));
        }
    }
    return out;
}

namespace {

// Reads the magic, the version and the fixed header up to the players into
// read, and checks them; false with reason set.
bool read_header(const unsigned char *data, size_t size, Cursor &in, RoundRecording &read,
                 uint32_t &player_count, uint32_t &version, std::string &reason)
{
    // Tested first because the data of an empty vector may be a null pointer, which must not reach
    // memcmp.
    if (size == 0)
        return refuse(reason, "empty");
    // Compares no more bytes than there are, so a start of the magic counts as a cut file: "CR"
    // alone is reported as cut short, "CX" as no replay.
    if (std::memcmp(data, REPLAY_MAGIC, size < 4 ? size : 4) != 0)
        return refuse(reason, "not a replay file (no replay magic at its start)");
    if (size < 4)
        return refuse(reason, "cut short (inside the magic)");
    in = {data + 4, size - 4};
    if (!in.take32(version))
        return refuse(reason, "cut short (inside the format version)");
    if (version < 1 || version > REPLAY_FORMAT_VERSION) {
        reason = "format version " + std::to_string(version) +
                 " is unknown (this program reads versions 1 to " +
                 std::to_string(REPLAY_FORMAT_VERSION) + ")";
        return false;
    }
    // The reads run in file order and stop at the first that falls short, so one reason serves for
    // all of them.
    if (!read_settings(in, read.settings) || !in.take32(read.random_state) ||
        !in.take_i32(read.mortar_countdown) || !in.take32(read.steps) || !in.take32(player_count))
        return refuse(reason, "cut short (inside the header)");
    uint32_t options = 0;
    if (version >= 2 && !in.take32(options))
        return refuse(reason, "cut short (inside the options)");
    // For version 1 the word was never read and is still 0, so this check and the two flags below
    // need no case of their own for it.
    if ((options & ~REPLAY_OPTIONS_KNOWN) != 0)
        return refuse(reason, "damaged: an option this program does not know");
    // Version 2 is written only for its option: without it the round is
    // version 1's.
    if (version == 2 && options == 0)
        return refuse(reason, "damaged: a version-2 file without its option");
    read.fair_starts = (options & REPLAY_OPTION_FAIR_STARTS) != 0;
    read.across_machines = (options & REPLAY_OPTION_ACROSS_MACHINES) != 0;
    if (read.settings.speed < 1)
        return refuse(reason, "damaged: a speed below 1 ms");
    if (read.random_state < 1 || read.random_state > RANDOM_STATE_MAX)
        return refuse(reason, "damaged: a random state no seed gives");
    if (player_count < 2)
        return refuse(reason, "damaged: fewer than two players");
    if (player_count > REPLAY_PLAYERS_MAX)
        return refuse(reason, "damaged: more players than worms can be numbered");
    return true;
}

} // namespace

// Looks at the header alone: data may be just the beginning of a file, and true says nothing about
// the players, commands or drops that follow. The reason for a refusal is dropped.
bool is_replay_header(const unsigned char *data, size_t size)
{
    Cursor in = {data, 0};
    RoundRecording read;
    uint32_t player_count = 0, version = 0;
    std::string reason;
    return read_header(data, size, in, read, player_count, version, reason);
}

// Decodes into a local recording and moves it out only after the last check, so on false the
// caller's recording is as it was and only reason has changed.
bool decode_replay(const unsigned char *data, size_t size, RoundRecording &recording,
                   std::string &reason)
{
    Cursor in = {data, 0};
    RoundRecording read;
    uint32_t player_count = 0, version = 0;
    if (!read_header(data, size, in, read, player_count, version, reason))
        return false;
    // The order matters: read_commands checks worm numbers against the players and steps against
    // the header, so both must already be in read.
    if (!read_players(in, player_count, read.players, reason) ||
        !read_commands(in, read, read.commands, reason))
        return false;
    if (version >= 3 && !read_drops(in, read, read.drops, reason))
        return false;
    // This also refuses a version 1 or 2 file with a drop section at its end, since drops are read
    // from version 3 on.
    if (in.left != 0)
        return refuse(reason, "damaged: bytes after the end of the recording");
    recording = std::move(read);
    return true;
}

namespace {

// Reads the whole regular file at in into bytes; false with reason set.
bool read_whole(FILE *in, std::vector<unsigned char> &bytes, std::string &reason)
{
    struct stat info;
    if (fstat(fileno(in), &info) != 0)
        return refuse(reason, std::strerror(errno));
    // A negative size would turn into a huge one in the cast and be refused here too, before
    // anything is allocated.
    if (static_cast<uint64_t>(info.st_size) > REPLAY_FILE_MAX_BYTES)
        return refuse(reason, "too large to be a replay");
    bytes.resize(static_cast<size_t>(info.st_size));
    // Cleared so that an error number left by an earlier call is not reported as the cause of a
    // failed read; if fread sets none, EIO stands in.
    errno = 0;
    size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), in);
    if (std::ferror(in))
        return refuse(reason, std::strerror(errno ? errno : EIO));
    // A file that shrank after fstat gives fewer bytes than asked for. Cutting the vector to what
    // came keeps the zeros of the first resize from being decoded as content.
    bytes.resize(got);
    return true;
}

} // namespace

bool read_replay_file(const char *file_name, RoundRecording &recording, std::string &reason)
{
    int error = 0;
    FILE *in = open_regular_file(file_name, error);
    // open_regular_file leaves error at 0 when the file was refused for its kind and not by a
    // failed call.
    if (!in)
        return refuse(reason, error ? std::strerror(error) : "not a regular file");
    // A file of any allowed size may not fit in the memory there is; that
    // refuses the file, and the program goes on.
    bool read = false;
    // Reading and decoding both allocate in proportion to the file, so both stand inside the try.
    // By the time the handler sets the reason, bytes and the partly decoded recording have been
    // released.
    try {
        AllocationsMayFail fallible;
        std::vector<unsigned char> bytes;
        read = read_whole(in, bytes, reason) &&
               decode_replay(bytes.data(), bytes.size(), recording, reason);
    } catch (const std::bad_alloc &) {
        read = refuse(reason, "too large for the memory there is");
    }
    // Reached after success, a refusal and a failed allocation alike, as the try block never
    // returns by itself.
    std::fclose(in);
    return read;
}

// Adds up what encode_replay would write without building it. Two players named Kim and Bo with
// three commands, no options and no drops come to 44 bytes of header, 19 and 18 for the players
// and 4 + 3 * 7 = 25 for the commands, 106 in all.
uint64_t encoded_replay_size(const RoundRecording &recording)
{
    const uint32_t version = replay_version_for(recording);
    uint64_t size = REPLAY_HEADER_BYTES + 4 + REPLAY_COMMAND_BYTES * recording.commands.size();
    if (version >= 2)
        size += REPLAY_OPTIONS_BYTES;
    if (version >= 3)
        size += 4 + REPLAY_DROP_BYTES * recording.drops.size();
    for (const RecordedPlayer &player : recording.players)
        size += REPLAY_PLAYER_FIXED_BYTES + player.name.size();
    return size;
}

// Applies the same two limits the reader has, on players in read_header and on bytes in
// read_whole, so that no file is written which those would turn away.
bool replay_writable(const RoundRecording &recording, std::string &reason)
{
    if (recording.players.size() > REPLAY_PLAYERS_MAX)
        return refuse(reason, "more players than a replay can number (65535)");
    if (encoded_replay_size(recording) > REPLAY_FILE_MAX_BYTES)
        return refuse(reason, "larger than a replay may be (256 MiB)");
    return true;
}

bool write_replay_file(const char *file_name, const RoundRecording &recording, std::string &reason)
{
    // The size is computed before encoding, so a recording over the limit is refused without its
    // bytes being built in memory and with the old file untouched.
    if (!replay_writable(recording, reason))
        return false;
    const std::vector<unsigned char> bytes = encode_replay(recording);
    return write_file_atomically(file_name, bytes.data(), bytes.size(), reason);
}
