// Text from a file made drawable: whole valid characters kept, every byte
// that begins none drawn as '?', a cut only between characters; and notes
// broken into lines that fit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/text.h"
#include "tests/support/headless.h"

namespace {

TEST(DrawableText, KeepsWholeCharactersAndMarksEveryByteThatBeginsNone)
{
    const struct {
        const char *what;
        std::string in;
        size_t max_bytes;
        std::string out;
    } cases[] = {
        {"plain", "Ann", SIZE_MAX, "Ann"},
        {"a lead byte of five at the end", std::string(30, 'Y') + "\xF8", SIZE_MAX,
         std::string(30, 'Y') + "?"},
        {"a lead byte promising more than is there", "ab\xE2\x82", SIZE_MAX, "ab??"},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", SIZE_MAX,
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a stray continuation byte", "a\x80" "b", SIZE_MAX, "a?b"},
        {"an overlong slash", "\xC0\xAF", SIZE_MAX, "??"},
        {"an overlong three-byte form", "\xE0\x80\xAF", SIZE_MAX, "???"},
        {"a surrogate", "\xED\xA0\x80", SIZE_MAX, "???"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", SIZE_MAX, "????"},
        {"the bytes 0xFE and 0xFF", "\xFE\xFF", SIZE_MAX, "??"},
        {"a zero byte ends it", std::string("ab\0cd", 5), SIZE_MAX, "ab"},
        {"a cut before a character that does not fit", "ab\xE2\x82\xAC", 4, "ab"},
        {"a cut after one that does", "ab\xE2\x82\xAC" "c", 5, "ab\xE2\x82\xAC"},
        {"nothing fits", "\xC3\xA9", 1, ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(drawable_text(c.in.data(), c.in.size(), c.max_bytes), c.out) << c.what;
        EXPECT_EQ(drawable_string(c.in.c_str(), c.max_bytes), c.out) << c.what;
    }
    // Only the given bytes are read: a lead byte at the end of a piece of a
    // longer buffer is no character, whatever follows it.
    const char buffer[] = "x\xC3\xA9";
    EXPECT_EQ(drawable_text(buffer, 2), "x?");
    EXPECT_EQ(drawable_string(nullptr), "");
}

TEST(WrapText, NotesBreakAtSpacesIntoLinesThatFit)
{
    headless_screen(64, 64);
    const struct {
        const char *text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"Replay not saved: No space left on device", 396,
         {"Replay not saved: No space left on device"}},
        {"Replay not saved: No space left on device", 146,
         {"Replay not saved:", "No space left on", "device"}},
        {"Replay not saved: every name for this second is taken", 316,
         {"Replay not saved: every name for this", "second is taken"}},
        {"abcdefghij  klm", 40, {"abcde", "fghij", "klm"}},
        {"a\xF8z", 800, {"a?z"}},
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 16, {"\xC3\xA9\xC3\xA9", "\xC3\xA9"}},
        {"wide", 3, {"w", "i", "d", "e"}},
        {"   ", 100, {}},
        {"", 100, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wrap_text(c.text, c.width, font), c.lines) << c.text << " in " << c.width;
}

} // namespace
