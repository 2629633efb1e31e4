// The names by which the dialogs speak of a keyboard key.
#pragma once

// The name of the key with this Allegro scancode as a player reads it on
// the keyboard ("Up", "W", "Pad 4", "Left Shift"). A scancode without a
// name of its own gives "Key N"; that text lives in a buffer of this
// module, good until the next call.
const char *key_name(int scancode);
