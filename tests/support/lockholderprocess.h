// Another program's hold on a SQLite file, kept by another process: POSIX keeps advisory locks per
// process, so a lock that the program under test must see as another program's cannot be taken by the
// test's own process. A child process (fork) takes the hold and keeps it until it is released: a read
// transaction of its own connection (a reader), a read lock taken directly on SQLite's shared range, or
// that read lock with the reserved byte locked, as a writer holds both while its write is pending.
#pragma once

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <string>

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

class LockHolderProcess {
public:
    enum Hold { kReader, kSharedLock, kSharedLockWithPendingWrite };

    LockHolderProcess(const std::string &file, Hold hold) {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) {
            ADD_FAILURE() << "no pipe";
            return;
        }
        m_child = ::fork();
        if (m_child == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const char held = TakeHold(file, hold) ? '1' : '0';
            (void)!::write(ready[1], &held, 1);
            char end;
            (void)!::read(release[0], &end, 1); // until the test closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char held = '0';
        EXPECT_EQ(::read(ready[0], &held, 1), 1);
        ::close(ready[0]);
        EXPECT_EQ(held, '1') << "the child process took no hold of " << file;
    }
    ~LockHolderProcess() { Release(); }
    LockHolderProcess(const LockHolderProcess &) = delete;
    LockHolderProcess &operator=(const LockHolderProcess &) = delete;

    static const char *Name(Hold hold) {
        return hold == kReader       ? "a reader"
               : hold == kSharedLock ? "a read lock"
                                     : "a read lock with a pending write";
    }

    // Ends the child process, and with it its hold.
    void Release() {
        if (m_child <= 0)
            return;
        ::close(m_release);
        int status = 0;
        ::waitpid(m_child, &status, 0);
        m_child = -1;
    }

private:
    // SQLite's lock bytes in its unix VFS: the pending byte at 1 GiB, the reserved byte, the shared range.
    static constexpr off_t kPendingByte = 0x40000000;
    static constexpr off_t kReservedByte = kPendingByte + 1;
    static constexpr off_t kSharedFirst = kPendingByte + 2;
    static constexpr off_t kSharedSize = 510;

    // In the child: takes the hold; the descriptor or connection stays open until the child ends.
    static bool TakeHold(const std::string &file, Hold hold) {
        if (hold == kReader) {
            sqlite3 *db = nullptr;
            return sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
                   sqlite3_exec(db, "BEGIN; SELECT count(*) FROM sqlite_master;", nullptr, nullptr,
                                nullptr) == SQLITE_OK;
        }
        const int fd = ::open(file.c_str(), hold == kSharedLock ? O_RDONLY : O_RDWR);
        if (fd < 0)
            return false;
        struct flock shared = {};
        shared.l_type = F_RDLCK;
        shared.l_whence = SEEK_SET;
        shared.l_start = kSharedFirst;
        shared.l_len = kSharedSize;
        if (::fcntl(fd, F_SETLK, &shared) != 0)
            return false;
        if (hold == kSharedLock)
            return true;
        struct flock reserved = {};
        reserved.l_type = F_WRLCK;
        reserved.l_whence = SEEK_SET;
        reserved.l_start = kReservedByte;
        reserved.l_len = 1;
        return ::fcntl(fd, F_SETLK, &reserved) == 0;
    }

    pid_t m_child = -1;
    int m_release = -1;
};

} // namespace testsupport
