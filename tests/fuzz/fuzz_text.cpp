// libFuzzer target for the text drawn from files: the first byte sets the
// cut (255 for none), the second the width of the lines, the rest is the
// text. Checks that
//   - the drawable text is no longer than the cut, holds no zero byte, and
//     every lead byte in it is followed by as many continuation bytes as
//     Allegro's reader takes from it (the count of its leading one bits),
//     so that Allegro never reads past its end;
//   - a text that was valid UTF-8 already, and fits, comes back unchanged,
//     and drawable text stays as it is when made drawable again;
//   - a shorter cut gives a start of the longer one;
//   - the lines of a wrapped text fit the width (or hold one character),
//     and hold every character of the text but the spaces.
#include <allegro.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/text.h"

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "drawable text: %s\n", what);
    std::abort();
}

void check(bool ok, const char *what)
{
    if (!ok)
        fail(what);
}

// The bytes Allegro's UTF-8 reader takes for the character that starts
// with lead: one for ASCII and for a byte of the form 10xxxxxx, else the
// count of its leading one bits.
size_t allegro_width(unsigned char lead)
{
    if (lead < 0xC0)
        return 1;
    size_t n = 0;
    while (n < 8 && (lead & (0x80 >> n)))
        ++n;
    return n;
}

void check_readable(const std::string &text)
{
    for (size_t at = 0; at < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        check(lead != 0, "a zero byte inside");
        const size_t width = allegro_width(lead);
        check(at + width <= text.size(), "a character reaches past the end");
        for (size_t i = 1; i < width; ++i)
            check((static_cast<unsigned char>(text[at + i]) & 0xC0) == 0x80,
                  "a lead byte without its continuation");
        at += width;
    }
}

// The shortest UTF-8 bytes of code.
std::string encode(uint32_t code)
{
    std::string out;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

// Valid UTF-8, told by decoding each character and encoding it again: the
// bytes must come back the same (no overlong form) and the code be a
// character (no surrogate, nothing past U+10FFFF).
bool valid_utf8(const std::string &text)
{
    for (size_t at = 0; at < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        const size_t width = allegro_width(lead);
        if ((width == 1 && lead >= 0x80) || width > 4 || at + width > text.size())
            return false;
        uint32_t code = width == 1 ? lead : lead & (0x7F >> width);
        for (size_t i = 1; i < width; ++i) {
            const unsigned char next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3F);
        }
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ||
            encode(code) != text.substr(at, width))
            return false;
        at += width;
    }
    return true;
}

std::string without_spaces(const std::string &text)
{
    std::string out;
    for (char c : text)
        if (c != ' ')
            out += c;
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t cut = data[0] == 255 ? SIZE_MAX : data[0];
    const int width = data[1];
    // A buffer of exactly the text's bytes, so that a read past it is seen.
    const std::vector<char> text(data + 2, data + size);
    const std::string whole = drawable_text(text.data(), text.size());
    const std::string shown = drawable_text(text.data(), text.size(), cut);
    check(shown.size() <= cut, "longer than the cut");
    check_readable(whole);
    check(whole.compare(0, shown.size(), shown) == 0, "the cut is no start of the whole");
    check(drawable_text(whole.data(), whole.size()) == whole, "drawable text changed again");
    const std::string upto_zero(text.begin(), text.end());
    const std::string given = upto_zero.substr(0, upto_zero.find('\0'));
    check(valid_utf8(whole), "the drawable text is no valid UTF-8");
    if (valid_utf8(given))
        check(whole == given, "a text without fault was changed");

    const std::vector<std::string> lines = wrap_text(shown.c_str(), width, font);
    std::string joined;
    for (const std::string &line : lines) {
        check(!line.empty(), "an empty line");
        check_readable(line);
        check(text_length(font, line.c_str()) <= width ||
                  allegro_width(static_cast<unsigned char>(line[0])) == line.size(),
              "a line wider than the width");
        joined += line;
    }
    check(without_spaces(joined) == without_spaces(shown), "a character lost in the lines");
    return 0;
}
