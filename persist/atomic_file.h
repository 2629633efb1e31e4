// Replacing a whole file at once: the new bytes go to a temporary file of a
// unique name in the same folder, reach the disk, and only then take the
// file's name in one rename. A crash, a full disk or a kill at any point
// leaves the old file or the new one, never a mix.
#pragma once
#include <cstddef>
#include <string>

// The folder that holds path: "." for a bare name, "/" at the root.
std::string folder_of(const std::string &path);

// Makes a rename into the folder of path durable (fsync of the folder). The
// renamed file is in place whether or not the folder can be synced, so this
// is only a best effort and reports nothing.
void sync_folder_of(const std::string &path);

// Writes size bytes at data as file_name. True when the new file is in
// place. False when any step failed: the temporary file is removed, an old
// file_name is untouched, and reason holds the system's error text (e.g.
// "No space left on device").
bool write_file_atomically(const char *file_name, const unsigned char *data, size_t size,
                           std::string &reason);
