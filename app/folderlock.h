// The lock by which one run holds its import folder alone: an exclusive flock on a file in the folder,
// taken without waiting (a busy lock is tried again for a short while) and held until the object is
// destroyed or the process ends. The kernel drops it with the last descriptor, so a killed run leaves
// no lock behind. Any other command holds the same lock shared while it puts its status files in place,
// so that it never changes a folder a run holds, and a run never takes a folder from under it.
// The lock is the file at the lock's name: a holder whose file was removed from that name while it
// waited (the one way the name changes, below) opens the name again, so that every holder locks one
// file.
#pragma once

#include <QString>

class FolderLock {
public:
    enum class Outcome {
        kHeld,        // this object holds the folder
        kBusy,        // another run (or another exclusive lock object) holds it
        kShared,      // other commands held it shared for the whole of the run's wait; held shared now
        kUnavailable, // the folder or its lock file cannot be reached or locked: see errorText()
        kUnsupported, // the file system offers no locks at all (ENOLCK, EOPNOTSUPP): see errorText()
    };

    // The lock file in the folder. It stays between runs, and no deletion of the program matches its
    // name. The one file that is removed is the one acquireLeavingNoFile made, and only while it holds
    // it, so that anyone who opened it meanwhile finds it gone once it gets the lock.
    static const char *const kFileName;
    // How often a run tries a lock another run holds, kRetryPauseMs apart, before it takes the folder
    // for held by that run: about two seconds. Counted in tries rather than time, so that a run that
    // was stopped between two tries still tries again once it goes on.
    static const int kRunAttempts;
    // How often a run tries in all while other commands hold the lock shared: one busy timeout of the
    // cache (30 s). A command holds it only for a few renames and a folder sync, but a slow disk can
    // make that last longer than a run would wait for a run.
    static const int kCommandAttempts;
    static const int kRetryPauseMs;

    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // Takes the lock of folder exclusively. With createFolder a missing folder is made with its missing
    // parents first; without it a missing folder is kUnavailable. The lock file is made when missing.
    // A lock that another exclusive holder keeps is tried up to attempts times; one that only shared
    // holders keep (a shared try succeeds where the exclusive one does not) is tried on, up to
    // sharedAttempts tries in all. The outcome then tells which of them kept it: kBusy or kShared.
    // After kShared this object holds the lock shared beside them, from its last try until release(),
    // so that what is left there for the refused take never crosses a run that takes the folder next.
    // Taking the lock of the folder already held exclusively again answers kHeld; anything else
    // releases what was held first. Nothing is held after any other outcome.
    Outcome acquire(const QString &folder, bool createFolder, int attempts = 1, int sharedAttempts = 1);
    // As acquire without createFolder, but a folder without a lock file is left without one: the file
    // is then made for this hold alone and removed by release() while still held. A folder without the
    // file may have a run just starting in it, which makes the file and locks it; either that run
    // meets this hold and waits, or it holds the file first, and this hold is kBusy. The folder thus
    // keeps the entries it had, and whatever is done under the hold never crosses a run's.
    Outcome acquireLeavingNoFile(const QString &folder, int attempts = 1, int sharedAttempts = 1);
    // Holds the lock of folder shared, tried once without waiting: kBusy only while a run holds it
    // exclusively; any number of shared holders may hold it together. The lock file is made when
    // missing, so that a run starting at the same moment meets this hold on the same file; the folder
    // is made only with createFolder. Releases what was held first.
    Outcome share(const QString &folder, bool createFolder);
    void release();

    bool held() const { return m_fd >= 0; }
    // Why the last acquire or share answered kUnavailable or kUnsupported: the lock file's path and
    // the reason; after kShared, the lock file's path.
    const QString &errorText() const { return m_error; }

private:
    enum class MissingFolder { kUnavailable, kMake };
    enum class MissingFile {
        kMake,           // made, and it stays for the runs to come
        kMakeForTheHold, // made, and removed again while still held (acquireLeavingNoFile)
    };
    enum class Mode { kExclusive, kShared };

    Outcome take(const QString &folder, MissingFolder missingFolder, MissingFile missingFile, Mode mode,
                 int attempts, int sharedAttempts);

    int m_fd = -1;
    bool m_exclusive = false;
    // The descriptor's file was made by this object for its hold alone, and goes with it.
    bool m_removeOnRelease = false;
    QString m_folder;
    QByteArray m_path;
    QString m_error;
};
