// One game per folder: an advisory lock on the folder the game runs in, and
// on the folder of the file it really writes when config.dat is a link,
// held for the whole run. The lock is the kernel's (flock on the folder
// itself), so it needs no file of its own, leaves nothing behind, and goes
// away with the process however that ends.
#pragma once

enum FolderLockResult {
    FOLDER_LOCKED,     // this process now holds the folder
    FOLDER_BUSY,       // another process holds it
    FOLDER_LOCK_FAILED // the folder cannot be opened or locked at all
};

// Takes the lock on folder without waiting, beside any this process holds
// already. FOLDER_LOCKED also when this process holds that folder (by device
// and inode) already. The lock's descriptor is close-on-exec, so a
// program started from here (such as a message box) never keeps it.
// folder_lock_error() tells why after FOLDER_LOCK_FAILED.
FolderLockResult lock_folder(const char *folder);

// The reason for the last FOLDER_LOCK_FAILED, e.g. "Permission denied".
const char *folder_lock_error();

// True when this process holds a lock on the folder that path names
// (the same folder by device and inode, whatever the spelling).
bool folder_lock_covers(const char *path);

// Lets every lock go; lock_folder may take them again. Nothing when none is
// held.
void unlock_folder();
