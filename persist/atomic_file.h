// Replacing a whole file at once, for every file the game writes: the new
// bytes go to a temporary file of a unique name beside the file, reach the
// disk, and only then take the file's name in one rename. A crash, a full
// disk or a kill at any point leaves the old file or the new one, never a
// mix. Also the opening of a file for reading that never blocks.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

// The folder that holds path: "." for a bare name, "/" at the root.
std::string folder_of(const std::string &path);

// The last part of path ("config.dat" of "dir/config.dat").
std::string base_of(const std::string &path);

// Makes a rename into the folder of path durable (fsync of the folder). The
// renamed file is in place whether or not the folder can be synced, so this
// is only a best effort and reports nothing.
void sync_folder_of(const std::string &path);

// Follows file_name through any symbolic links to the path of the file
// itself, which need not exist yet (a link to a missing file leads to where
// it will be made). False with errno set (ELOOP, ENAMETOOLONG or a reason
// of readlink) when the links go round or cannot be read.
bool follow_links(const char *file_name, std::string &path);

// Why a write failed: the system's error number (0 for a refusal that has
// none, such as a file that is no regular one) and its text.
struct WriteFailure {
    int error = 0;
    std::string reason;
};

// Writes the new contents into out; false when a write failed (ferror).
typedef bool (*ContentsWriter)(FILE *out, const void *contents);

// Replaces file_name with what write puts out. A file_name that is a
// symbolic link is followed: the file it leads to is replaced, in its own
// folder. An existing file keeps its permission bits; a new one gets those
// of open(..., 0666) under the umask. A file this process may not write is
// not replaced ("Permission denied"), nor anything but a regular file ("Not
// a regular file", error 0). The temporary file is created exclusively
// under a fresh name (the file's name, TEMPORARY_INFIX and ten letters or
// digits) and locked (flock) until its rename, so that a cleaner sees it
// in use; where this process holds the folder's lock (persist/folder_lock.h),
// leftovers of earlier writes of the same file are removed first. True when
// the new file is in place; false leaves the old file whole, no temporary
// file behind, and failure says why (e.g. ENOSPC, "No space left on
// device").
bool replace_file(const char *file_name, ContentsWriter write, const void *contents,
                  WriteFailure &failure);

// replace_file of size bytes at data; reason holds the failure's text.
bool write_file_atomically(const char *file_name, const unsigned char *data, size_t size,
                           std::string &reason);

// What comes between a file's name and the unique ending of its temporary.
extern const char TEMPORARY_INFIX[];

// Removes the temporary files in folder that writes of replace_file left
// behind (their writer was killed) and no process has locked any more, for
// the files whose names is_target accepts (the name before TEMPORARY_INFIX).
// Only a regular file is removed, and only the one that was checked. Returns
// the number removed.
int remove_abandoned_temporaries(const std::string &folder, bool (*is_target)(const char *name));

// Opens file_name for reading only when it is a regular file. The open does
// not block (a FIFO with no writer, a device) and the kind is checked on the
// descriptor itself, so what is checked is what is read. Returns the stream,
// or null with error set: the errno of a failed open or fstat, or
// EISDIR for a folder, or 0 for anything else that is no regular file.
FILE *open_regular_file(const char *file_name, int &error);
