// The lock by which one run holds its import folder alone: an exclusive flock on a file in the folder,
// taken without waiting (a busy lock is tried again for a short while) and held until the object is
// destroyed or the process ends. The kernel drops it with the last descriptor, so a killed run leaves
// no lock behind. Any other command holds the same lock shared while it writes its status files, so
// that it never writes into a folder a run holds, and a run never takes a folder from under it.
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
    // How often a run tries a busy lock, kRetryPauseMs apart, before it takes the folder for held by
    // another run: about two seconds, far longer than another command holds the lock shared to write
    // two small files, also on a loaded machine. Counted in tries rather than time, so that a run
    // that was stopped between two tries still tries again once it goes on.
    static const int kRunAttempts;
    static const int kRetryPauseMs;

    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // Takes the lock of folder exclusively. With createFolder a missing folder is made with its missing
    // parents first; without it a missing folder is kUnavailable. The lock file is made when missing.
    // A busy lock is tried up to attempts times in all. Taking the lock of the folder already held
    // exclusively again answers kHeld; anything else releases what was held first. Nothing is held
    // after any other outcome.
    Outcome acquire(const QString &folder, bool createFolder, int attempts = 1);
    // Holds the lock of folder shared, tried once without waiting: kBusy only while a run holds it
    // exclusively; any number of shared holders may hold it together. The lock file is made when
    // missing, so that a run starting at the same moment meets this hold on the same file; the folder
    // is made only with createFolder. Releases what was held first.
    Outcome share(const QString &folder, bool createFolder);
    void release();

    bool held() const { return m_fd >= 0; }
    // Why the last acquire or share answered kUnavailable or kUnsupported: the lock file's path and
    // the reason.
    const QString &errorText() const { return m_error; }

private:
    Outcome take(const QString &folder, bool createFolder, bool exclusive, int attempts);

    int m_fd = -1;
    bool m_exclusive = false;
    QString m_folder;
    QString m_error;
};
