/*
 * Keeps a short list of addresses between runs as lines of text, with one filter deciding what
 * counts as an address. Loading reads a bounded piece of the file and keeps the lines that fit and
 * are not yet in the list. Adding an address changes a list in memory, so nothing reaches the disk
 * until that list is passed to the save, which writes it without filtering again.
 */
#include "persist/recent_addresses.h"

#include <algorithm>
#include <cstdio>

#include "persist/atomic_file.h"

namespace {

// The most bytes read of the file: every address at its longest with its
// line's end, and room to spare. A larger file is no list of ours.
constexpr size_t FILE_BYTES_MAX = 4096;

bool address_byte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_' || c == ':';
}

} // namespace

bool recent_address_fits(const std::string &text)
{
    return !text.empty() && text.size() <= RECENT_ADDRESS_BYTES_MAX &&
           std::all_of(text.begin(), text.end(), address_byte);
}

std::vector<std::string> load_recent_addresses(const char *file_name)
{
    std::vector<std::string> list;
    int error = 0;
    FILE *in = open_regular_file(file_name, error);
    if (!in)
        return list;
    // One byte beyond the limit is asked for, so a file of 4096 bytes passes while a larger one
    // shows itself by filling all 4097.
    std::string bytes(FILE_BYTES_MAX + 1, '\0');
    bytes.resize(std::fread(&bytes[0], 1, bytes.size(), in));
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed || bytes.size() > FILE_BYTES_MAX)
        return list;
    size_t at = 0;
    while (at < bytes.size() && list.size() < RECENT_ADDRESSES_MAX) {
        size_t end = bytes.find('\n', at);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(at, end - at);
        at = end + 1;
        // A line ended by "\r\n" would otherwise fail the filter on its '\r'.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (recent_address_fits(line) && std::find(list.begin(), list.end(), line) == list.end())
            list.push_back(line);
    }
    return list;
}

std::vector<std::string> recent_addresses_with(std::vector<std::string> list,
                                               const std::string &address)
{
    if (!recent_address_fits(address))
        return list;
    // Removing before inserting keeps the address from standing twice; an eleventh address pushes
    // the oldest off the end.
    list.erase(std::remove(list.begin(), list.end(), address), list.end());
    list.insert(list.begin(), address);
    if (list.size() > RECENT_ADDRESSES_MAX)
        list.resize(RECENT_ADDRESSES_MAX);
    return list;
}

bool save_recent_addresses(const char *file_name, const std::vector<std::string> &list,
                           std::string &reason)
{
    std::string text;
    for (const std::string &address : list)
        text += address + "\n";
    return write_file_atomically(file_name, reinterpret_cast<const unsigned char *>(text.data()),
                                 text.size(), reason);
}
