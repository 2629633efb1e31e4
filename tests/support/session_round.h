// One round played by the session as the program plays it, for the tests and
// tools that need a whole round: its prompt answered with ENTER, the round's
// passes at the clock's ticks, its recording kept and its result drawn.
#pragma once
#include <allegro.h>

#include "session/session.h"

// Plays one round of session, which waits at its start or result prompt:
// ENTER is down for the one pass that begins the round (with the random
// source and the mortar countdown as they are now) and up again before its
// first step; then the session's passes run until the round is over or
// left. The session waits at the result prompt afterwards (or is over when
// the round could not begin).
inline void play_session_round(Session &session)
{
    key[KEY_ENTER] = 1;
    session_advance(session);
    key[KEY_ENTER] = 0;
    while (session.state == SESSION_PLAYING)
        session_advance(session);
}
