// The replay file: one recorded round (game/recording.h) as bytes. A magic,
// a format version, then the recording, every number least significant byte
// first like config.dat. The layout is described in docs/replay-format.md.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "game/recording.h"

// The four bytes every replay file starts with, and the one version this
// program writes and reads.
extern const unsigned char REPLAY_MAGIC[4];
constexpr uint32_t REPLAY_FORMAT_VERSION = 3;
// The version a round is written in: 1, the first, unless it was played
// with an option that changes play (fair starts) or across machines, which
// only version 2's options can say, or had worms dropped (a round across
// machines), which only version 3 can say; so a round played on one machine
// without fair starts is the same file as ever.
uint32_t replay_version_for(const RoundRecording &recording);

// The fixed part before the players, and the smallest record of a player
// (empty name) and of a command.
constexpr size_t REPLAY_HEADER_BYTES = 44;
constexpr size_t REPLAY_PLAYER_FIXED_BYTES = 16;
constexpr size_t REPLAY_COMMAND_BYTES = 7;
// Version 2's options word, and one drop of version 3.
constexpr size_t REPLAY_OPTIONS_BYTES = 4;
constexpr size_t REPLAY_DROP_BYTES = 6;

// A file larger than this is refused before it is read, and never written.
constexpr size_t REPLAY_FILE_MAX_BYTES = 256u << 20;
// Worms are numbered in 16 bits: a round of more players is never written.
constexpr uint32_t REPLAY_PLAYERS_MAX = 65535;

// The bytes of recording in the current format version. The result is the
// exact input of decode_replay; nothing is checked.
std::vector<unsigned char> encode_replay(const RoundRecording &recording);

// Reads a recording from size bytes at data. Returns true and fills
// recording when the bytes hold exactly one well-formed recording of this
// version: at least two players, a speed of at least 1, a random state a
// proper seed gives, commands that name a player, a known command and a
// step before the last, in step order and in roster order within a step,
// and (version 3) one drop or more, each of a player at a step up to the
// last, in step order and roster order, a player at most once. Only one
// spelling of a recording is taken: version 2 with its option set,
// version 3 with its drops.
// Returns false with recording untouched and reason set to a short text
// ("empty", "cut short (...)", "not a replay file (...)", "format version 9 is unknown (this
// program reads versions 1 to 3)", "damaged: ..."). Never allocates more than the
// bytes can hold.
bool decode_replay(const unsigned char *data, size_t size, RoundRecording &recording,
                   std::string &reason);

// True when size bytes at data start with what decode_replay accepts up to
// the players: the magic, this version, and a header it would not refuse.
// A file the game wrote; the rest need not be there.
bool is_replay_header(const unsigned char *data, size_t size);

// The number of bytes encode_replay gives for recording, without making them.
uint64_t encoded_replay_size(const RoundRecording &recording);

// True when the reader would take back what encode_replay gives for
// recording; false with reason "more players than a replay can number
// (65535)" or "larger than a replay may be (256 MiB)".
bool replay_writable(const RoundRecording &recording, std::string &reason);

// Reads the file and decodes it. Only a regular file is opened, and the
// check never blocks (a FIFO is refused at once). False when it cannot be
// opened or read, is not a regular file, is larger than
// REPLAY_FILE_MAX_BYTES, does not fit in the memory there is, or does not
// decode; reason then says what is wrong (an error of the system such as
// "No such file or directory", "not a regular file", "too large for the
// memory there is", or decode_replay's text). A failed allocation is a
// refusal here, never the program's out-of-memory end.
bool read_replay_file(const char *file_name, RoundRecording &recording, std::string &reason);

// Writes the recording to file_name through replace_file
// (persist/atomic_file.h). True when the new file is in place; false leaves
// no temporary file and any old file whole, with reason set to the
// system's error text, or, for a recording the reader would refuse, to
// "more players than a replay can number (65535)" or "larger than a replay
// may be (256 MiB)" with nothing written.
bool write_replay_file(const char *file_name, const RoundRecording &recording, std::string &reason);
