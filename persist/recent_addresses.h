// The addresses this machine joined last, newest first, in a file of their
// own beside options.cfg: one address a line, as typed ("NAME" or
// "NAME:PORT"), at most RECENT_ADDRESSES_MAX of them. The file is a list
// to offer and nothing more: a line that could be no address (too long, a
// byte no host name or port has), a file of no text or far too large,
// one that cannot be read, is left out or ignored, never a failure of the
// start; a save writes the whole list anew at once (write_file_atomically).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

constexpr const char *RECENT_ADDRESSES_FILE = "recent_addresses.txt";
constexpr size_t RECENT_ADDRESSES_MAX = 10;
// The longest address kept: the Network dialog's box holds as much.
constexpr size_t RECENT_ADDRESS_BYTES_MAX = 63;

// The addresses of file_name, newest first: at most RECENT_ADDRESSES_MAX,
// each once, the lines that are no address left out; none for a missing,
// unreadable or damaged file.
std::vector<std::string> load_recent_addresses(const char *file_name);

// True for text that may be an address: 1 to RECENT_ADDRESS_BYTES_MAX bytes
// of letters, digits, '.', '-', '_' and ':'.
bool recent_address_fits(const std::string &text);

// list with address first (moved there when it was in it already), cut to
// RECENT_ADDRESSES_MAX; list as it was for an address that does not fit.
std::vector<std::string> recent_addresses_with(std::vector<std::string> list,
                                               const std::string &address);

// Writes list to file_name, one address a line. False with reason set when
// the file cannot be written (the old one stays whole).
bool save_recent_addresses(const char *file_name, const std::vector<std::string> &list,
                           std::string &reason);
