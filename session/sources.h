// Where each worm's command for a step comes from. The session gives every
// worm of a round one source, chosen from its player's control: the person's
// keys or joystick, the computer at the player's level, a recording being
// watched, and in play across machines the commands another machine sent.
// A source may not have a step's command yet (it has not arrived): the
// session then waits and asks again, and plays the step only when every
// living worm's source is ready.
#pragma once
#include <cstdint>
#include <memory>

#include "game/computer.h"
#include "game/recording.h"
#include "game/round.h"
#include "game/steering.h"

class Player;

class CommandSource {
public:
    virtual ~CommandSource() = default;
    // True when command() can answer for step now. Sources on this machine
    // always can.
    virtual bool ready(uint32_t step) const
    {
        (void)step;
        return true;
    }
    // The command of the worm at place worm for step, from round as the last
    // step left it. Asked once a step for each living worm, only when ready.
    virtual SteerCommand command(const Round &round, int worm, uint32_t step) = 0;
};

// A person's keys or joystick: player.read_controls() at the time of asking
// (key[], the key taps of the step, joy[]). The player must outlive it.
std::unique_ptr<CommandSource> make_controls_source(const Player &player);
// The computer playing at level, keeping what it remembers of each place in
// minds, which must outlive the source.
std::unique_ptr<CommandSource> make_computer_source(ComputerLevel level, ComputerMinds &minds);
// The recorded commands of recording, asked in step order; the recording
// must outlive the source.
std::unique_ptr<CommandSource> make_recorded_source(const RoundRecording &recording);

// The source a player's control plays with: the computer at its level for
// the computer's controls (computer_level_of), else the person's controls
// (which give STEER_NONE for a control no person holds); the computer's
// memory in minds.
std::unique_ptr<CommandSource> source_for_control(const Player &player, ComputerMinds &minds);

// The chooser the session asks for each worm of a new round on this
// machine (player, its place in roster order, the computer's memory of the
// session): source_for_control unless a test puts its own here.
typedef std::unique_ptr<CommandSource> (*SourceChooser)(const Player &player, int place,
                                                        ComputerMinds &minds);
extern SourceChooser choose_source;
// The default chooser: source_for_control(player, minds).
std::unique_ptr<CommandSource> choose_local_source(const Player &player, int place,
                                                   ComputerMinds &minds);
