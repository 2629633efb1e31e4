// Text that came from a file (a player's name from config.dat or a replay)
// made safe to draw. Allegro reads UTF-8 by its lead bytes: a byte such as
// 0xF8 promises four more, and Allegro reads them even past the end of the
// string. Every text drawn from a file passes through drawable_text first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The drawable form of the length bytes at text; no byte beyond them is
// read, and a zero byte ends the text early. Each whole, valid UTF-8
// character (one to four bytes, no overlong form, no surrogate, at most
// U+10FFFF) is kept as it is; each byte that begins none is drawn as '?'.
// The result is cut after the last whole character that fits in max_bytes,
// so it is never longer and never ends inside a character.
std::string drawable_text(const char *text, size_t length, size_t max_bytes = SIZE_MAX);

// drawable_text of a C string (up to its zero byte); null gives "".
std::string drawable_string(const char *text, size_t max_bytes = SIZE_MAX);

struct FONT;

// Breaks drawable_string(text) into lines of at most width pixels in the
// font f: at spaces where it can, a word too wide for a line on its own cut
// after the last whole character that fits. Every character of the text
// but the spaces at the breaks is on some line; a line holds at least one
// character, even where width is too small for it. Empty text gives no line.
std::vector<std::string> wrap_text(const char *text, int width, FONT *f);
