// The lock by which one run holds its import folder alone: an exclusive flock on a file in the folder,
// taken without waiting and held until the object is destroyed or the process ends. The kernel drops
// it with the last descriptor, so a killed run leaves no lock behind.
#pragma once

#include <QString>

class FolderLock {
public:
    enum class Outcome {
        kHeld,        // this object holds the folder
        kBusy,        // another process (or another lock object) holds it
        kUnavailable, // the folder or its lock file cannot be reached or locked: see errorText()
        kUnsupported, // the file system offers no locks at all (ENOLCK, EOPNOTSUPP): see errorText()
    };

    // The lock file in the folder. It stays between runs and no deletion of the program matches its
    // name: a file removed while it is locked would let the next run lock a new file of that name.
    static const char *const kFileName;

    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // Takes the lock of folder. With createFolder a missing folder is made with its missing parents
    // first; without it a missing folder is kUnavailable. The lock file is made when missing. Taking
    // the lock of the folder already held again answers kHeld; another folder releases the first.
    // Nothing is held after any other outcome.
    Outcome acquire(const QString &folder, bool createFolder);
    void release();

    // True when another lock object or process holds folder now: its lock file is tried without
    // waiting and let go at once. Neither the folder nor the lock file is made, and a folder that
    // cannot be tried (no lock file, or one that cannot be opened or locked) counts as not held.
    static bool heldElsewhere(const QString &folder);

    bool held() const { return m_fd >= 0; }
    // Why the last acquire answered kUnavailable or kUnsupported: the lock file's path and the reason.
    const QString &errorText() const { return m_error; }

private:
    int m_fd = -1;
    QString m_folder;
    QString m_error;
};
