// One person of the roster and the worm that person steers: identity, looks,
// controls, score, and the state of the worm in the round being played.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "game/steering.h"

enum Direction { DIR_LEFT = 0, DIR_UP = 1, DIR_RIGHT = 2, DIR_DOWN = 3 };

// 0 = keyboard, 1..8 = joystick 1..8, 9..11 = the computer at three
// levels. Any other value (only a damaged file holds one) never turns.
typedef int32_t ControlMethod;
constexpr int CONTROL_KEYBOARD = 0;
constexpr int CONTROL_LAST_JOYSTICK = 8;
constexpr int CONTROL_COMPUTER_EASY = 9;
constexpr int CONTROL_COMPUTER_NORMAL = 10;
constexpr int CONTROL_COMPUTER_HARD = 11;
constexpr int CONTROL_LAST = CONTROL_COMPUTER_HARD;

// True for the three computer levels.
inline bool is_computer_control(ControlMethod method)
{
    return method >= CONTROL_COMPUTER_EASY && method <= CONTROL_COMPUTER_HARD;
}

// Where a worm stands before its first round.
constexpr int32_t PLAYER_START_X = 5;
constexpr int32_t PLAYER_START_Y = 5;

class Player {
public:
    // Name "Player", a random colour (blue, green, red drawn in that order,
    // each random_next() % 256), arrow keys, keyboard, turn sound 0, active,
    // no score, at (5, 5) heading Right.
    Player();
    // A full copy with its own copy of the name.
    Player(const Player &other);
    ~Player();
    Player &operator=(const Player &) = delete;

    // Round state.
    void set_position(int32_t x, int32_t y, int32_t heading);
    void revive();
    bool is_dead() const { return dead != 0; }
    int32_t get_x() const { return x; }
    int32_t get_y() const { return y; }
    int32_t get_heading() const { return heading; }
    // The command a person's controls give now: the first of up, down,
    // right, left found down, on the keys (key[], or a tap taken by
    // take_key_taps) or on the joystick. STEER_NONE for nothing down, for a
    // joystick that is not there, for the computer's controls and for any
    // control outside 0..8; keys outside Allegro's key table never read as
    // down. Reads key[], joy[] and num_joysticks.
    SteerCommand read_controls() const;
    // Marks the worm crashed (the round's rules decide when).
    void set_dead(bool value) { dead = value ? 1 : 0; }

    // Identity and looks.
    const char *get_name() const { return name; }
    // Replaces the name with a copy of text (null is taken as "").
    void set_name(const char *text);
    // Channels of colour as getr/getg/getb give them in the current depth.
    void get_rgb(int *red, int *green, int *blue) const;
    int32_t get_colour() const { return colour; }
    void set_colour(int32_t value) { colour = value; }
    int32_t get_turn_sound() const { return turn_sound; }
    void set_turn_sound(int32_t index) { turn_sound = index; }

    // Control.
    ControlMethod get_control() const { return control; }
    void set_control(ControlMethod method) { control = method; }
    // Keys in the order up, left, right, down.
    void get_keys(int *up, int *left, int *right, int *down) const;
    void set_keys(int up, int left, int right, int down);

    // Participation and score.
    bool is_active() const { return active != 0; }
    // The stored byte itself (2 survives a load and save).
    uint8_t get_active_byte() const { return active; }
    // 1 when the flag was 0, else 0.
    void toggle_active() { active = active ? 0 : 1; }
    // Adds one to wins; a count already at the 32-bit limit (only a damaged
    // file holds one) stays there.
    void add_win()
    {
        if (wins < INT32_MAX)
            ++wins;
    }
    // Adds one to losses, with the same limit as add_win.
    void add_loss()
    {
        if (losses < INT32_MAX)
            ++losses;
    }
    int32_t get_wins() const { return wins; }
    int32_t get_losses() const { return losses; }
    // Puts a score back as it was (a replay plays a round without scoring).
    void set_score(int32_t won, int32_t lost)
    {
        wins = won;
        losses = lost;
    }

    // The settings file's record of the player; both are defined with the
    // rest of the file format in persist/player_record.cpp.
    // Writes the file record (41 + name length bytes). Returns false when
    // the stream failed.
    bool write_record(FILE *out) const;
    // Reads one record from the bytes at data (at most size of them); on a
    // complete record fills the player, resets the round state and returns
    // the number of bytes used. Returns 0, leaving the player untouched, when
    // the record is cut short or its name length is negative or too long.
    size_t read_record(const unsigned char *data, size_t size);
    // Reads the start of a record that the file ends in: data holds its
    // first size bytes, fewer than the whole. The name is what the file
    // holds of it (empty when the length itself is cut); each field whose
    // bytes are all there is read, one cut takes the bytes there are into
    // its low end (the file is little-endian) and keeps the rest of its
    // value, and every field beyond keeps its value, a new player's for a
    // player just made. The round state is reset. A negative length reads
    // no name and no field.
    void read_cut_record(const unsigned char *data, size_t size);

private:
    // The fields after the name, in file order, to and from their 37 bytes.
    void put_fields(unsigned char *to) const;
    void take_fields(const unsigned char *from);

    int32_t x;
    int32_t y;
    int32_t heading;
    int32_t colour;
    int32_t key_up;
    int32_t key_left;
    int32_t key_right;
    int32_t key_down;
    ControlMethod control;
    uint8_t dead;
    uint8_t active;
    int32_t turn_sound;
    int32_t wins;
    int32_t losses;
    char *name;
};
