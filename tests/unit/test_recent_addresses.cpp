// The last addresses joined, in a file of their own: kept newest first,
// each once, ten at most; a damaged file is a list of what can be read of
// it, or none, never a failure.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "persist/recent_addresses.h"
#include "tests/unit/temp_folder.h"

namespace {

void write(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(RecentAddresses, NewestFirstEachOnceTenAtMost)
{
    TempFolder folder;
    const std::string file = folder.path + "/" + RECENT_ADDRESSES_FILE;
    EXPECT_TRUE(load_recent_addresses(file.c_str()).empty()) << "no file yet";
    std::vector<std::string> list;
    for (int i = 1; i <= 12; ++i)
        list = recent_addresses_with(list, "10.0.0." + std::to_string(i) + ":7310");
    list = recent_addresses_with(list, "10.0.0.5:7310");
    list = recent_addresses_with(list, "bad address"); // no space in an address
    std::string reason;
    ASSERT_TRUE(save_recent_addresses(file.c_str(), list, reason)) << reason;
    const std::vector<std::string> read = load_recent_addresses(file.c_str());
    ASSERT_EQ(read.size(), RECENT_ADDRESSES_MAX);
    EXPECT_EQ(read[0], "10.0.0.5:7310");
    EXPECT_EQ(read[1], "10.0.0.12:7310");
    EXPECT_EQ(read[8], "10.0.0.4:7310");
    EXPECT_EQ(read[9], "10.0.0.3:7310") << "the two oldest went";
    EXPECT_EQ(read, list);
}

struct Damaged {
    const char *what;
    std::string bytes;
    std::vector<std::string> kept;
};

TEST(RecentAddresses, ADamagedFileKeepsWhatCanBeAnAddressOrNothing)
{
    const Damaged cases[] = {
        {"lines that are no address", "host.lan\n\x1b[2J\nné.lan\n\n" + std::string(64, 'a') +
                                          "\r\ncyd:7311\r\nhost.lan\n",
         {"host.lan", "cyd:7311"}},
        {"a NUL byte", std::string("a.lan\0b.lan\n", 12), {}},
        {"no line's end", "a.lan", {"a.lan"}},
        {"far too large", std::string(8000, 'a'), {}},
        {"twelve good lines", [] {
             std::string s;
             for (int i = 0; i < 12; ++i)
                 s += "h" + std::to_string(i) + "\n";
             return s;
         }(),
         {"h0", "h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8", "h9"}},
    };
    TempFolder folder;
    const std::string file = folder.path + "/recent";
    for (const Damaged &d : cases) {
        SCOPED_TRACE(d.what);
        write(file, d.bytes);
        EXPECT_EQ(load_recent_addresses(file.c_str()), d.kept);
    }
    // A folder of the name, and a FIFO (read without blocking), are no list.
    const std::string as_folder = folder.path + "/a_folder";
    ASSERT_EQ(mkdir(as_folder.c_str(), 0700), 0);
    EXPECT_TRUE(load_recent_addresses(as_folder.c_str()).empty());
    const std::string fifo = folder.path + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(load_recent_addresses(fifo.c_str()).empty());
    // A list that cannot be saved says why and leaves nothing behind.
    std::string reason;
    EXPECT_FALSE(save_recent_addresses((folder.path + "/none/x").c_str(), {"a.lan"}, reason));
    EXPECT_FALSE(reason.empty());
}

} // namespace
