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
constexpr uint32_t REPLAY_FORMAT_VERSION = 1;

// The fixed part before the players, and the smallest record of a player
// (empty name) and of a command.
constexpr size_t REPLAY_HEADER_BYTES = 44;
constexpr size_t REPLAY_PLAYER_FIXED_BYTES = 16;
constexpr size_t REPLAY_COMMAND_BYTES = 7;

// A file larger than this is refused before it is read.
constexpr size_t REPLAY_FILE_MAX_BYTES = 256u << 20;

// The bytes of recording in the current format version. The result is the
// exact input of decode_replay; nothing is checked.
std::vector<unsigned char> encode_replay(const RoundRecording &recording);

// Reads a recording from size bytes at data. Returns true and fills
// recording when the bytes hold exactly one well-formed recording of this
// version: at least two players, a speed of at least 1, a random state a
// proper seed gives, and commands that name a player, a known command and a
// step before the last, in step order and in roster order within a step.
// Returns false with recording untouched and reason set to a short text
// ("empty", "cut short (...)", "not a replay file (...)", "format version 9 is unknown (this
// program reads version 1)", "damaged: ..."). Never allocates more than the
// bytes can hold.
bool decode_replay(const unsigned char *data, size_t size, RoundRecording &recording,
                   std::string &reason);

// Reads the file and decodes it. False when it cannot be opened or read,
// is not a regular file, is larger than REPLAY_FILE_MAX_BYTES, or does not
// decode; reason then says what is wrong (an error of the system such as
// "No such file or directory", or decode_replay's text).
bool read_replay_file(const char *file_name, RoundRecording &recording, std::string &reason);

// Writes the recording to file_name through a temporary file beside it
// (flushed, synced and renamed over it). True when the new file is in
// place; false leaves no temporary file and any old file whole, with
// reason set to the system's error text.
bool write_replay_file(const char *file_name, const RoundRecording &recording, std::string &reason);
