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

// A cue with its chance drawn: which sample of its group and the pitch.
// The draws are made where the cue happens, so that a round's random
// sequence does not depend on when, or whether, the sound is played.
struct CueDraw {
    int32_t code;  // the SoundCue; -1 for a code that plays nothing
    int32_t index; // the sample within the cue's group
    int32_t pitch; // 1000 the recorded pitch
};

// Makes the draws of the cue of that code: turn sounds draw one random
// number (the pitch), CUE_BLAST two (the pitch, then the sample). Codes
// outside 0..6 and 32..37 draw nothing and give code -1. Draws from
// random, a round's own source.
CueDraw draw_cue(SoundCue code, uint32_t &random);
// Plays a drawn cue and returns at once; code -1 plays nothing, and so
// does a cue whose sample did not load.
void play_drawn_cue(const CueDraw &cue);
// play_drawn_cue(draw_cue(code, random_state)): plays the cue of that code,
// with its draws from the program's source, even with no sound card.
void play_cue(SoundCue code);

struct SAMPLE;
// Where play_cue hands the sample it picked, with its volume, pan, pitch
// (1000 the recorded one) and loop flag: Allegro's play_sample, unless a test
// puts an observer in its place.
extern int (*cue_sample_player)(const SAMPLE *sample, int volume, int pan, int pitch, int loop);

// Destroys the fourteen samples; the bank is empty afterwards.
void unload_sound_bank();
