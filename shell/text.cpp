#include "shell/text.h"

#include <allegro.h>

#include <cstring>

namespace {

bool is_continuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 character at text with left bytes left, or
// 0 when no valid character starts there.
size_t character_length(const unsigned char *text, size_t left)
{
    const unsigned char lead = text[0];
    if (lead < 0x80)
        return 1;
    size_t length;
    uint32_t code;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0; // a stray continuation byte, 0xC0, 0xC1 or 0xF5 and above
    }
    if (left < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if (!is_continuation(text[i]))
            return 0;
        code = code << 6 | (text[i] & 0x3F);
    }
    static const uint32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < SMALLEST[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

std::string drawable_text(const char *text, size_t length, size_t max_bytes)
{
    std::string out;
    const unsigned char *at = reinterpret_cast<const unsigned char *>(text);
    size_t left = text ? length : 0;
    while (left > 0 && *at != 0) {
        size_t taken = character_length(at, left);
        const size_t drawn = taken ? taken : 1;
        if (out.size() + drawn > max_bytes)
            break;
        if (taken)
            out.append(reinterpret_cast<const char *>(at), taken);
        else
            out += '?';
        at += drawn;
        left -= drawn;
    }
    return out;
}

std::string drawable_string(const char *text, size_t max_bytes)
{
    return text ? drawable_text(text, std::strlen(text), max_bytes) : std::string();
}

namespace {

// The byte length of the longest start of text[0..length) made of whole
// characters that is at most width pixels wide in f; at least one
// character. text is drawable (valid UTF-8).
size_t fitting_prefix(const std::string &text, size_t start, size_t length, int width, FONT *f)
{
    size_t fit = 0;
    std::string piece;
    while (fit < length) {
        size_t next = fit + 1;
        while (next < length && is_continuation(static_cast<unsigned char>(text[start + next])))
            ++next;
        piece.assign(text, start, next);
        if (fit > 0 && text_length(f, piece.c_str()) > width)
            break;
        fit = next;
    }
    return fit;
}

} // namespace

std::vector<std::string> wrap_text(const char *text, int width, FONT *f)
{
    const std::string all = drawable_string(text);
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < all.size()) {
        while (at < all.size() && all[at] == ' ')
            ++at;
        if (at == all.size())
            break;
        // The longest start that fits, then back to its last space when the
        // text goes on after it in the middle of a word.
        size_t fit = fitting_prefix(all, at, all.size() - at, width, f);
        if (at + fit < all.size() && all[at + fit] != ' ') {
            size_t space = all.rfind(' ', at + fit);
            if (space != std::string::npos && space > at)
                fit = space - at;
        }
        size_t end = at + fit;
        while (end > at && all[end - 1] == ' ')
            --end;
        lines.push_back(all.substr(at, end - at));
        at += fit;
    }
    return lines;
}
