// A change of the configuration in an import folder whose SchoolConfig.xml names a district's global
// folder, as a black-box test stages it: tvkbridge is started against the TVK sample database, a first
// run fills the import folder, its state file is made to name the global folder, and the next run makes
// the change (a new key masking or another district). For the tests that link the sample generator and
// start the program with the fault library.
#pragma once

#include "programlauncher.h"
#include "programoutcome.h"
#include "samplerun.h"
#include "sqlitefile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

inline QByteArray ReadFileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The rows of a cache's daily table; -1 when it cannot be read.
inline int DailyRows(const QString &cache) {
    try {
        return std::stoi(Sql(cache.toStdString(), "SELECT count(*) FROM DAILY_ATT").at(0));
    } catch (const std::exception &) {
        return -1;
    }
}

// The two changes of the configuration a case is tried in.
inline const QStringList kConfigurationChanges[] = {{"--maskstu=Alt_Num"}, {"--district=13"}};

class ConfigurationChangeFixture : public ::testing::Test {
protected:
    static constexpr const char *kDsn = "TVKCHANGE";

    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(WriteSampleSource(m_dir.path(), kDsn, m_dir.filePath("tvk.db").toStdString()));
    }

    // The test's folder by its final path, which the program names the global folder by.
    QString Folder() const { return QFileInfo(m_dir.path()).canonicalFilePath(); }
    QString Import(const QString &name = "") const { return m_dir.filePath("import") + "/" + name; }
    // The global folder, where the change keeps its cache, and the value the state file names it by.
    QString Global() const { return Folder() + "/global"; }
    QString GlobalCache() const { return Global() + "/Attendance/Attendance.db"; }
    QByteArray GlobalEntry() const { return "<GlobalFolder GlobalFolderValue=\"" + m_globalValue + "\"/>"; }

    QStringList RunArgs(const QStringList &extra = {}) const {
        return SampleRunArguments(Import(), kDsn) + extra;
    }
    ProgramOutcome Start(const QStringList &args, const std::vector<std::string> &environment = {}) {
        ProgramLauncher launcher(m_dir.path());
        return ReadOutcome(launcher, launcher.Run(args, environment));
    }

    // A first run, then its SchoolConfig.xml made to name the global folder, which exists; with
    // globalCache, that folder holds a copy of the first run's cache. value is what the state file
    // names the folder by (the global folder's path and a final "/" when empty).
    void FolderWithGlobalFolder(bool globalCache, const QByteArray &value = QByteArray()) {
        QDir(Import()).removeRecursively();
        QDir(Global()).removeRecursively();
        const ProgramOutcome first = Start(RunArgs());
        ASSERT_EQ(first.code, 0) << first.logs.join('\n').toStdString();
        ASSERT_TRUE(QDir().mkpath(Global()));
        if (globalCache) {
            ASSERT_TRUE(QDir().mkpath(Global() + "/Attendance"));
            ASSERT_TRUE(QFile::copy(Import("Attendance/Attendance.db"), GlobalCache()));
        }
        m_globalValue = value.isEmpty() ? QFile::encodeName(Global()) + "/" : value;
        QByteArray state = ReadFileBytes(Import("SchoolConfig.xml"));
        const QByteArray empty = "<GlobalFolder GlobalFolderValue=\"\"/>";
        ASSERT_TRUE(state.contains(empty));
        state.replace(empty, GlobalEntry());
        QFile file(Import("SchoolConfig.xml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(state);
    }

    QStringList UpdateFiles() const { return QDir(Import()).entryList({"*.RDU"}, QDir::Files); }

    // Every file below folder (the import folder when empty) with its bytes, but the status files and
    // the log, which each run rewrites.
    QMap<QString, QByteArray> FolderBytes(const QString &folder = QString()) const {
        const QString base = folder.isEmpty() ? Import() : folder;
        QMap<QString, QByteArray> files;
        for (QDirIterator it(base, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
            const QString path = it.next();
            if (!path.endsWith(".tmp") && !path.endsWith(".log"))
                files[QDir(base).relativeFilePath(path)] = ReadFileBytes(path);
        }
        return files;
    }

    // The next ordinary run repeats the change in the global folder: it writes the folder into the
    // state file and keeps its attendance in the global folder's cache, none in the import folder.
    ProgramOutcome ExpectTheChangeInTheGlobalFolder(const QStringList &change) {
        const ProgramOutcome next = Start(RunArgs(change));
        EXPECT_EQ(next.code, 0) << next.logs.join('\n').toStdString();
        EXPECT_TRUE(next.logs.contains("Bridge Configuration Changed."));
        EXPECT_TRUE(ReadFileBytes(Import("SchoolConfig.xml")).contains(GlobalEntry()))
            << ReadFileBytes(Import("SchoolConfig.xml")).toStdString();
        EXPECT_TRUE(next.logs.contains("Attendance: Cache file: " + GlobalCache()))
            << next.logs.join('\n').toStdString();
        EXPECT_FALSE(QFile::exists(Import("Attendance/Attendance.db")));
        EXPECT_TRUE(QFile::exists(GlobalCache()));
        EXPECT_GT(DailyRows(GlobalCache()), 0);
        return next;
    }

    QTemporaryDir m_dir;
    QByteArray m_globalValue;
};

} // namespace testsupport
