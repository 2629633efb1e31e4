// Writes the seed corpus of the drawable text's fuzzer: a byte for the cut,
// a byte for the line width, then names as the settings file may hold them.
//
// Usage: make_text_seeds <folder>   (the folder must exist)
#include <string>

#include "tests/fuzz/seed_files.h"

namespace {

SeedBytes seed(unsigned char cut, unsigned char width, const std::string &text)
{
    SeedBytes bytes(text.begin(), text.end());
    bytes.insert(bytes.begin(), width);
    bytes.insert(bytes.begin(), cut);
    return bytes;
}

Seeds make()
{
    return {
        {"plain", seed(255, 120, "Ann Smith")},
        {"lead_byte_at_end", seed(255, 200, std::string(30, 'Y') + "\xF8")},
        {"multibyte_cut", seed(4, 40, "ab\xE2\x82\xAC\xF0\x9F\x98\x80 de")},
        {"invalid_forms", seed(255, 16, "\xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \xFE\xFF")},
        {"note", seed(255, 146, "Replay not saved: No space left on device")},
    };
}

} // namespace

int main(int argc, char **argv)
{
    return write_seeds(argc, argv, ".txt", make);
}
