// The lock by which a run holds its import folder alone.
#include "app/folderlock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
