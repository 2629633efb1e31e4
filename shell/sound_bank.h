// The sound bank: the fourteen WAV samples loaded at start-up from
// "sounds/<name>.wav", and play_cue, through which every sound is asked for.
#pragma once
#include <cstdint>

// Cue codes. 0..6 are the turn sounds in the editor's order.
enum SoundCue : int32_t {
    CUE_TURN_FIRST = 0,
    CUE_TURN_LAST = 6,
    CUE_CLICK = 32,
    CUE_ASK = 33,
    CUE_GOODBYE = 34,
    CUE_WIN = 35,
    CUE_TIE = 36,
    CUE_BLAST = 37
};

// Number of turn sounds a player can choose (codes 0..TURN_SOUND_COUNT-1).
constexpr int TURN_SOUND_COUNT = 7;

// Loads all fourteen samples in the fixed load order. Only regular files are
// handed to Allegro (a FIFO, a device or a folder is refused at once, as not
// readable). Returns false when all loaded; true after the first failure,
// which it has already reported (text mode, then "Cannot load <path>:
// <reason>").
bool load_sound_bank();

// The reason given for a sample at path that load_sample refused when
// Allegro names none: "file not found", the system's reason when it cannot
// be looked at or opened ("Too many open files", "Not a directory",
// "Permission denied"), or else "not a readable WAV file".
const char *sample_failure_reason(const char *path);

// Plays the cue of that code and returns at once. Codes outside 0..6 and
// 32..37 play nothing. Turn sounds draw one random number, CUE_BLAST two.
// Sets random_state through those draws, even with no sound card.
void play_cue(SoundCue code);

struct SAMPLE;
// Where play_cue hands the sample it picked, with its volume, pan, pitch
// (1000 the recorded one) and loop flag: Allegro's play_sample, unless a test
// puts an observer in its place.
extern int (*cue_sample_player)(const SAMPLE *sample, int volume, int pan, int pitch, int loop);

// Destroys the fourteen samples; the bank is empty afterwards.
void unload_sound_bank();
