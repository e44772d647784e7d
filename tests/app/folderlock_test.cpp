// The lock by which a run holds its import folder alone.
#include "app/folderlock.h"

#include "support/unopenablefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using Outcome = FolderLock::Outcome;

TEST(FolderLockTest, OneHolderAtATime) {
    QTemporaryDir tmp;
    const QString folder = tmp.path() + "/imp";
    FolderLock first;
    FolderLock second;
    EXPECT_EQ(Outcome::kHeld, first.acquire(folder, true));
    EXPECT_TRUE(first.held());
    EXPECT_EQ(Outcome::kBusy, second.acquire(folder, true));
    EXPECT_FALSE(second.held());
    // The same folder again, also named another way, is still held by the first.
    EXPECT_EQ(Outcome::kHeld, first.acquire(folder + "/", true));
    EXPECT_EQ(Outcome::kBusy, second.acquire(folder + "/../imp", true));

    first.release();
    EXPECT_EQ(Outcome::kHeld, second.acquire(folder, true));
    // Locking another folder gives up the first one.
    EXPECT_EQ(Outcome::kHeld, second.acquire(tmp.path() + "/other", true));
    EXPECT_EQ(Outcome::kHeld, first.acquire(folder, true));
}

TEST(FolderLockTest, TheLockFileStaysBetweenHolders) {
    QTemporaryDir tmp;
    const QString file = tmp.path() + "/" + FolderLock::kFileName;
    {
        FolderLock lock;
        EXPECT_EQ(Outcome::kHeld, lock.acquire(tmp.path(), false));
    }
    EXPECT_TRUE(QFileInfo(file).isFile());
    FolderLock again;
    EXPECT_EQ(Outcome::kHeld, again.acquire(tmp.path(), false));
    EXPECT_EQ(0, QFileInfo(file).size());
}

TEST(FolderLockTest, WhatCannotBeLocked) {
    QTemporaryDir tmp;
    // A missing folder is made only when asked for.
    FolderLock lock;
    const QString missing = tmp.path() + "/missing";
    EXPECT_EQ(Outcome::kUnavailable, lock.acquire(missing, false));
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_TRUE(lock.errorText().startsWith(missing + "/" + FolderLock::kFileName + ": "))
        << lock.errorText().toStdString();

    // A link in the lock file's place is not followed to make a file elsewhere.
    const QString linked = tmp.path() + "/linked";
    ASSERT_TRUE(QDir().mkpath(linked));
    const QString target = tmp.path() + "/target";
    ASSERT_TRUE(QFile::link(target, linked + "/" + FolderLock::kFileName));
    EXPECT_EQ(Outcome::kUnavailable, lock.acquire(linked, true));
    EXPECT_FALSE(lock.held());
    EXPECT_FALSE(QFileInfo::exists(target));
}

// Whatever stands in the lock file's place, or cannot be opened, is no lock: nothing is held, the
// reason names the file, and whatever stands there stays as it was.
TEST(FolderLockTest, ALockFileThatCannotBeOpenedOrLockedIsUnavailable) {
    struct Case {
        const char *name;
        std::function<bool(const QString &file)> place; // puts something in the lock file's place
        QString reason;
        bool needsPermissions; // root opens any file, whatever its mode
    };
    const Case cases[] = {
        {"a link to a file elsewhere",
         [](const QString &file) { return QFile::link(QFileInfo(file).path() + "/../target", file); },
         "Too many levels of symbolic links", false},
        {"a folder", [](const QString &file) { return QDir().mkpath(file + "/inside"); }, "Is a directory",
         false},
        {"a FIFO",
         [](const QString &file) { return ::mkfifo(QFile::encodeName(file).constData(), 0444) == 0; },
         "not a regular file", false},
        {"a file nobody may open",
         [](const QString &file) {
             return testsupport::MakeUnopenableFile(QFile::encodeName(file).toStdString());
         },
         "Permission denied", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsPermissions && testsupport::SkippedUnderRoot(c.name))
            continue;
        QTemporaryDir tmp;
        const QString folder = tmp.path() + "/imp";
        const QString file = folder + "/" + FolderLock::kFileName;
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(c.place(file));
        const QFileInfo before(file);
        FolderLock lock;
        EXPECT_EQ(Outcome::kUnavailable, lock.acquire(folder, true));
        EXPECT_FALSE(lock.held());
        EXPECT_EQ(file + ": " + c.reason, lock.errorText());
        // Nor is it a lock another command can find held.
        FolderLock look;
        EXPECT_EQ(Outcome::kUnavailable, look.share(folder, true));
        EXPECT_EQ(file + ": " + c.reason, look.errorText());
        const QFileInfo after(file);
        EXPECT_EQ(before.isSymLink(), after.isSymLink());
        EXPECT_EQ(before.isDir(), after.isDir());
        EXPECT_EQ(before.permissions(), after.permissions());
        EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/target"));
    }
}

// The other commands' hold: shared among themselves, kept apart from a run's exclusive one either way.
TEST(FolderLockTest, SharedHoldsKeepOutOnlyARun) {
    QTemporaryDir tmp;
    const QString folder = tmp.path() + "/imp";
    const QString file = folder + "/" + FolderLock::kFileName;

    // A missing folder is made only when asked for; the lock file is made so that a run starting at
    // the same moment meets the hold.
    FolderLock first;
    EXPECT_EQ(Outcome::kUnavailable, first.share(folder, false));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(Outcome::kHeld, first.share(folder, true));
    EXPECT_TRUE(QFileInfo(file).isFile());

    // Shared holds alone are told apart from a run's hold: the run waits for them, longer than for a
    // run, and what kept it out is named.
    FolderLock second;
    EXPECT_EQ(Outcome::kHeld, second.share(folder + "/", false));
    FolderLock run;
    EXPECT_EQ(Outcome::kShared, run.acquire(folder, false, 1, 3));
    EXPECT_EQ(file, run.errorText());
    // The run that gave up holds the folder shared beside them, so that no other run takes it until
    // the one refused lets go; more shared holders are still let in.
    EXPECT_TRUE(run.held());
    FolderLock third;
    EXPECT_EQ(Outcome::kHeld, third.share(folder, false));
    third.release();
    first.release();
    second.release();
    FolderLock next;
    EXPECT_EQ(Outcome::kShared, next.acquire(folder, false));
    EXPECT_EQ(Outcome::kHeld, second.share(folder, false));
    next.release();
    run.release();
    EXPECT_EQ(Outcome::kShared, run.acquire(folder, false));
    // The wait ends as soon as the last shared holder lets go.
    std::thread letGo([&] {
        QThread::msleep(100);
        second.release();
    });
    EXPECT_EQ(Outcome::kHeld, run.acquire(folder, false, 1, FolderLock::kCommandAttempts));
    letGo.join();
    run.release();

    // A run's hold is told as such, after the run's own tries, however long the run would wait for
    // shared holders.
    FolderLock otherRun;
    ASSERT_EQ(Outcome::kHeld, otherRun.acquire(folder, false));
    EXPECT_EQ(Outcome::kBusy, run.acquire(folder, false, 2, 1000000));
    otherRun.release();
    EXPECT_EQ(Outcome::kHeld, run.acquire(folder, false));

    // While the run holds the folder no command may hold it, and trying took nothing from the run.
    EXPECT_EQ(Outcome::kBusy, first.share(folder, true));
    EXPECT_FALSE(first.held());
    EXPECT_EQ(Outcome::kBusy, second.acquire(folder, false));
    run.release();
    EXPECT_EQ(Outcome::kHeld, first.share(folder, false));
}

namespace {

// The entries of a folder, hidden ones too.
QStringList entries(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
}

// How many descriptors of this process have file open, by the links in /proc/self/fd (a file removed
// since reads as its path with " (deleted)").
int descriptorsOf(const QString &file) {
    int count = 0;
    for (const QFileInfo &fd :
         QDir("/proc/self/fd").entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = fd.symLinkTarget();
        count += target == file || target == file + " (deleted)" ? 1 : 0;
    }
    return count;
}

} // namespace

// The lock that a run refused for its folder asks for: it never makes the folder, and a folder without
// a lock file keeps exactly the entries it had, since the file made for the hold goes with it. A lock
// file that stands is taken as acquire takes it, and stays.
TEST(FolderLockTest, TakingTheLockLeavingNoFileMakesNothingThatStays) {
    QTemporaryDir tmp;
    const QString folder = tmp.path() + "/imp";
    const QString file = folder + "/" + FolderLock::kFileName;
    FolderLock lock;
    EXPECT_EQ(Outcome::kUnavailable, lock.acquireLeavingNoFile(folder));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(lock.errorText().startsWith(file + ": ")) << lock.errorText().toStdString();

    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(Outcome::kHeld, lock.acquireLeavingNoFile(folder));
    // Held through a file of the lock's name, which keeps a run out meanwhile.
    EXPECT_TRUE(QFileInfo(file).isFile());
    FolderLock run;
    EXPECT_EQ(Outcome::kBusy, run.acquire(folder, false));
    lock.release();
    EXPECT_EQ(QStringList(), entries(folder));

    ASSERT_EQ(Outcome::kHeld, run.acquire(folder, false));
    EXPECT_EQ(Outcome::kBusy, lock.acquireLeavingNoFile(folder, 2, 2));
    FolderLock command;
    run.release();
    ASSERT_EQ(Outcome::kHeld, command.share(folder, false));
    EXPECT_EQ(Outcome::kShared, lock.acquireLeavingNoFile(folder, 1, 2));
    command.release();
    EXPECT_EQ(Outcome::kHeld, lock.acquireLeavingNoFile(folder));
    EXPECT_TRUE(lock.held());
    lock.release();
    EXPECT_EQ(QStringList{FolderLock::kFileName}, entries(folder));
    EXPECT_EQ(0, QFileInfo(file).size());
}

// A run that opened the lock file while a refused run held it, through the file made for that hold,
// gets the lock once that file is gone from the folder: it holds the file at the lock's name then, not
// the one removed, so a third run is kept out. So does another refused run, through a file of its own.
TEST(FolderLockTest, AHolderWhoseFileWasRemovedWhileItWaitedHoldsTheFileAtTheName) {
    const int untilTaken = 1000000;
    const struct {
        const char *name;
        std::function<Outcome(FolderLock &, const QString &)> take;
    } waiters[] = {
        {"a run", [&](FolderLock &lock,
                      const QString &folder) { return lock.acquire(folder, false, untilTaken, untilTaken); }},
        {"another refused run",
         [&](FolderLock &lock, const QString &folder) {
             return lock.acquireLeavingNoFile(folder, untilTaken, untilTaken);
         }},
    };
    for (const auto &w : waiters) {
        SCOPED_TRACE(w.name);
        QTemporaryDir tmp;
        const QString folder = tmp.path() + "/imp";
        const QString file = folder + "/" + FolderLock::kFileName;
        ASSERT_TRUE(QDir().mkpath(folder));
        FolderLock refusal;
        ASSERT_EQ(Outcome::kHeld, refusal.acquireLeavingNoFile(folder));
        FolderLock waiter;
        Outcome taken = Outcome::kUnavailable;
        std::thread waiting([&] { taken = w.take(waiter, folder); });
        // The waiter has the refusal's file open once a second descriptor of it is there.
        while (descriptorsOf(file) < 2)
            QThread::msleep(1);
        refusal.release();
        waiting.join();
        ASSERT_EQ(Outcome::kHeld, taken);
        EXPECT_TRUE(QFileInfo(file).isFile());
        FolderLock third;
        EXPECT_EQ(Outcome::kBusy, third.acquire(folder, false));
        EXPECT_FALSE(third.held());
        waiter.release();
        EXPECT_EQ(Outcome::kHeld, third.acquire(folder, false));
    }
}
