// Shared pieces of the round engine's test bed: a play field on a memory
// bitmap, cleared inputs, players placed by hand, and a second copy of the
// random source that replays the draws the engine should have made. The
// pixel comparisons come from the toolkit tests' helpers.
#pragma once
#include <allegro.h>

#include <cstring>
#include <initializer_list>

#include "game/player.h"
#include "game/player_list.h"
#include "game/settings.h"
#include "session/picture.h"
#include "session/round_run.h"
#include "session/session.h"
#include "shell/end_request.h"
#include "shell/random.h"
#include "shell/shell.h"
#include "tests/support/headless.h"
#include "tests/unit/test_vexa_support.h"

// Screen and settings for a play field of w x h, mortar off.
inline BITMAP *set_play_field(int w, int h)
{
    BITMAP *field = headless_screen(w, h);
    game_settings.speed = DEFAULT_SPEED;
    game_settings.width = w;
    game_settings.height = h;
    game_settings.mortar_fire = 0;
    game_settings.mortar_delay = DEFAULT_MORTAR_DELAY;
    return field;
}

// No key, no joystick, no close request, no end request.
inline void reset_inputs()
{
    clear_end_request();
    release_all_keys();
    num_joysticks = 0;
    std::memset(joy, 0, sizeof(JOYSTICK_INFO) * MAX_JOYSTICKS);
    close_requested = false;
}

// A player standing at (x, y) with the given heading and colour, steered by
// the arrow keys.
inline Player *make_player(const char *name, int colour, int x, int y,
                           int heading)
{
    Player *player = new Player();
    player->set_name(name);
    player->set_colour(colour);
    player->set_position(x, y, heading);
    return player;
}

// Fills roster so that its order (index 0 first) is the order given.
inline void fill_roster(PlayerList &roster, std::initializer_list<Player *> order)
{
    Player *const *items = order.begin();
    for (size_t i = order.size(); i > 0; --i)
        roster.push_front(items[i - 1]);
}

// A copy of the random source taken at construction; its draws leave the
// program's own state alone, so the engine's draws can be replayed beside
// them.
class FreshRandom {
public:
    FreshRandom() : state(random_state) {}
    int next()
    {
        const uint32_t saved = random_state;
        random_state = state;
        const int value = random_next();
        state = random_state;
        random_state = saved;
        return value;
    }
    int between(int lo, int hi)
    {
        const uint32_t saved = random_state;
        random_state = state;
        const int value = random_between(lo, hi);
        state = random_state;
        random_state = saved;
        return value;
    }
    uint32_t get_state() const { return state; }

private:
    uint32_t state;
};

// Counts the pixels of bmp that hold colour.
inline int count_pixels(BITMAP *bmp, int colour)
{
    return count_colour(bmp, 0, 0, bmp->w - 1, bmp->h - 1, colour);
}

// Allegro's text calls of the kind the engine uses, which 4.4 marks as
// deprecated.
inline void use_transparent_text() { text_mode(-1); }
inline void draw_text_centre(BITMAP *bmp, int x, int y, int colour,
                             const char *text)
{
    textprintf_centre(bmp, font, x, y, colour, "%s", text);
}

// A round over the roster as the test placed it: each worm where its player
// stands, the arena lit wherever the screen is (so a field drawn by hand on
// the screen is the round's arena too), the settings, random source and
// mortar countdown given, every worm steered by its player's controls (or
// the computer at its level), crashes and wins scored. Nothing is drawn.
inline void take_roster_as_placed(RoundRun &run, PlayerList &roster, uint32_t random,
                                  int32_t countdown)
{
    run.players.clear();
    run.local.sources.clear();
    run.events.clear();
    run.scored = true;
    run.recorded = false;
    run.picture = screen_picture(game_settings);
    Round &round = run.round;
    round.settings = game_settings;
    round.random = random;
    round.mortar_countdown = countdown;
    round.step = 0;
    round.worms.clear();
    round.arena.reset(screen->w, screen->h);
    for (int y = 0; y < screen->h; ++y)
        for (int x = 0; x < screen->w; ++x)
            if (getpixel(screen, x, y) != 0)
                round.arena.mark(x, y, ARENA_TRAIL);
    int place = 0;
    for (PlayerNode *node = roster.head(); node; node = node->next, ++place) {
        Player *player = node->player;
        run.players.push_back(player);
        round.worms.push_back({player->get_x(), player->get_y(), player->get_heading(),
                               player->get_turn_sound(), player->is_dead(),
                               player->get_colour() != 0});
        run.local.sources.push_back(choose_source(*player, place, run.local.minds));
    }
}

// The events of kind in the last step of run.
inline int count_events(const RoundRun &run, RoundEventKind kind)
{
    int count = 0;
    for (const RoundEvent &event : run.events)
        count += event.kind == kind ? 1 : 0;
    return count;
}
