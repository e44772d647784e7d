// The global folder of a configuration change, as tvkbridge meets it over the TVK sample: the look at
// its cache before the change deletes anything finds what the change would fail at, a damaged cache
// that could not be set aside included, and names the system's reason; a global folder reached through
// a link is the folder it leads to; and a value that names no folder the run can use is told to the
// host while the change keeps its cache in the import folder.
#include "support/configchangefixture.h"
#include "support/faultinject.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Outcome = testsupport::ProgramOutcome;
using testsupport::ReadFileBytes;

const QStringList kChange = testsupport::kConfigurationChanges[0];

class GlobalFolderChange : public testsupport::ConfigurationChangeFixture {
protected:
    // SQLite finds the global cache not a database: its header is overwritten.
    void DamageGlobalCache() {
        QFile file(GlobalCache());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.write(QByteArray(100, '\xA5'));
    }

    QStringList Lines(const QStringList &lines, const QString &start, const QString &end) const {
        QStringList found;
        for (const QString &line : lines)
            if (line.startsWith(start) && line.endsWith(end))
                found << line;
        return found;
    }
};

// A global folder whose cache the change could not use fails the change before it deletes anything,
// with the system's reason (the run's user may not write there: the calls are denied as a folder or
// file of another user denies them). A damaged cache is set aside by the change, which renames it in
// its folder and makes a new one there: where the folder takes no new name, the change fails at the
// look, not once everything is gone. Once the cause is gone, the change goes through in the global
// folder, setting a damaged cache aside.
TEST_F(GlobalFolderChange, TheLookBeforeAChangeFindsWhatTheGlobalCacheWillNeed) {
    const QString unwritable = "Attendance: The attendance cache " + GlobalCache() +
                               " could not be written, and was left as it is: ";
    const QString noNewName = "), and its folder takes no new name to set it aside under: Access is denied.";
    const QString denied = "Access is denied.";
    struct Case {
        const char *name;
        bool globalCache;
        bool damaged;
        std::vector<std::string> fault;
        QString start, end; // of the error line
    };
    const Case cases[] = {
        {"a damaged cache in a folder that renames nothing", true, true,
         faultinject::failAt("rename", "*/global/Attendance/*", 1, "EACCES"), unwritable + "It is damaged (",
         noNewName},
        {"a damaged cache in a folder that takes no new file", true, true,
         faultinject::failAt("open", "*/global/Attendance/Attendance.db.*", 1, "EACCES"),
         unwritable + "It is damaged (", noNewName},
        {"no cache in a folder that takes no new file", false, false,
         faultinject::failAt("open", "*/global/Attendance/Attendance.db", 1, "EACCES"),
         unwritable + "Could not make the file: ", denied},
        {"a cache that opens only for reading", true, false,
         faultinject::failAt("open", "*/global/Attendance/Attendance.db", 1, "EACCES"),
         unwritable + "Could not open the file for writing: ", denied},
        {"a damaged cache that opens only for reading", true, true,
         faultinject::failAt("open", "*/global/Attendance/Attendance.db", 1, "EACCES"),
         unwritable + "Could not open the file for writing: ", denied},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FolderWithGlobalFolder(c.globalCache);
        ASSERT_TRUE(QDir().mkpath(Global() + "/Attendance"));
        if (c.damaged)
            DamageGlobalCache();
        const QMap<QString, QByteArray> before = FolderBytes();
        const QMap<QString, QByteArray> globalBefore = FolderBytes(Global());
        ASSERT_EQ(UpdateFiles().size(), 1);

        const Outcome failed = Start(RunArgs(kChange), c.fault);
        EXPECT_EQ(failed.code, 1);
        EXPECT_FALSE(Lines(failed.logs, c.start, c.end).isEmpty()) << failed.logs.join('\n').toStdString();
        EXPECT_TRUE(FolderBytes() == before) << "the import folder changed";
        EXPECT_TRUE(FolderBytes(Global()) == globalBefore) << "the global folder changed";

        const Outcome next = ExpectTheChangeInTheGlobalFolder(kChange);
        const QStringList setAside =
            next.out.filter(QRegularExpression("^warning\tattendance\tThe attendance cache .* was damaged"));
        EXPECT_EQ(setAside.size(), c.damaged ? 1 : 0) << next.out.join('\n').toStdString();
        EXPECT_EQ(QDir(Global() + "/Attendance").entryList({"Attendance.db.*.corrupt"}, QDir::Files).size(),
                  c.damaged ? 1 : 0);
    }
}

// GlobalFolderValue naming a link to the district's folder (as a share is often reached): the change
// keeps its cache in the folder the link leads to, under that folder's path, and the state file keeps
// the value as it was.
TEST_F(GlobalFolderChange, AGlobalFolderReachedThroughALinkIsTheFolderItLeadsTo) {
    struct Case {
        const char *name;
        QString link;   // the name the value gives, a link to the global folder
        QString target; // what the link holds
    };
    const Case cases[] = {
        {"a link", Folder() + "/district", Global()},
        {"a relative link", Folder() + "/district", "global"},
        {"a link to a link", Folder() + "/district", Folder() + "/district-2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &name : {Folder() + "/district", Folder() + "/district-2"})
            QFile::remove(name);
        ASSERT_TRUE(QFile::link(Global(), Folder() + "/district-2"));
        ASSERT_TRUE(QFile::link(c.target, c.link));
        FolderWithGlobalFolder(false, QFile::encodeName(c.link) + "/");

        const Outcome next = ExpectTheChangeInTheGlobalFolder(kChange);
        EXPECT_TRUE(next.out.filter(QRegularExpression("^warning\t")).isEmpty())
            << next.out.join('\n').toStdString();
        EXPECT_TRUE(QFileInfo(Global() + "/Attendance").isDir());
    }
}

// A value that names no folder the run can use is told to the host with a warning that names the value
// and why; the change goes on with its cache in the import folder, and the state file keeps the value,
// so that the next change tries it again. A masking change is refused instead. A folder the value
// leads to whose name has letters that Windows-1252 lacks is named whole in the log, which is UTF-8,
// and not at all in the host's line: its Windows-1252 form ("?????") is another folder.
TEST_F(GlobalFolderChange, AGlobalFolderThatNamesNoFolderIsTold) {
    struct Case {
        const char *name;
        QByteArray value;
        QString reason;
        QString logged; // the reason in the log, where it is not the host's
    };
    const QByteArray folder = QFile::encodeName(Folder());
    const QString lacks =
        " whose name has letters that Windows-1252 lacks, which no path of this program can hold.";
    // The log's lines as the outcome reads them, each byte a character.
    const QString cyrillic = QString::fromLatin1(folder + "/школа");
    const Case cases[] = {
        {"a relative path", "global/", "It is not an absolute path.", ""},
        {"a plain file", folder + "/plain.txt", "It is not a folder.", ""},
        {"a missing folder", folder + "/missing/", "The system cannot find the file specified.", ""},
        {"a link that leads nowhere", folder + "/dangling/", "The system cannot find the file specified.",
         ""},
        {"a link to a folder named in Cyrillic", folder + "/district/", "It leads to a folder" + lacks,
         "It leads to " + cyrillic + "," + lacks},
    };
    QFile plain(Folder() + "/plain.txt");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    ASSERT_TRUE(QFile::link(Folder() + "/missing", Folder() + "/dangling"));
    ASSERT_TRUE(QDir().mkpath(QString::fromUtf8(folder + "/школа")));
    ASSERT_TRUE(QDir().mkpath(Folder() + "/?????"));
    ASSERT_TRUE(QFile::link(QString::fromUtf8(folder + "/школа"), Folder() + "/district"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FolderWithGlobalFolder(false, c.value);
        // A masking change would leave the rows of the old keys in the cache that it cannot reach: it
        // is refused before anything changes.
        const QMap<QString, QByteArray> before = FolderBytes();
        const Outcome masking = Start(RunArgs(kChange));
        EXPECT_EQ(masking.code, 1) << masking.logs.join('\n').toStdString();
        const QString refusal =
            "The global folder of the attendance cache, GlobalFolderValue in SchoolConfig.xml, names no folder this run can use, and its cache may hold attendance under the key masking (--maskstu, --maskstaff) that this run changes, which only a change that reaches it can drop; so this run changed nothing: " +
            QString::fromLatin1(c.value) + ": " + (c.logged.isEmpty() ? c.reason : c.logged) +
            " Make the folder reachable, or correct the setting in SchoolConfig.xml, and run again.";
        EXPECT_TRUE(masking.logs.contains(refusal)) << masking.logs.join('\n').toStdString();
        EXPECT_TRUE(FolderBytes() == before) << "the import folder changed";

        // Any other change goes on in the import folder, and tells the host.
        const Outcome change = Start(RunArgs(testsupport::kConfigurationChanges[1]));
        EXPECT_EQ(change.code, 0) << change.logs.join('\n').toStdString();
        const QString warning =
            "The global folder of the attendance cache, GlobalFolderValue in SchoolConfig.xml, names no folder this run can use, so this run keeps the attendance cache in the import folder: " +
            QString::fromLatin1(c.value) +
            ": %1 The setting is kept; correct it in SchoolConfig.xml to the district's folder.";
        EXPECT_EQ(change.out.filter("warning\tattendance\t" + warning.arg(c.reason)).size(), 1)
            << change.out.join('\n').toStdString();
        EXPECT_TRUE(
            change.logs.contains("Attendance: " + warning.arg(c.logged.isEmpty() ? c.reason : c.logged)))
            << change.logs.join('\n').toStdString();
        EXPECT_TRUE(change.out.filter("?????").isEmpty()) << change.out.join('\n').toStdString();
        EXPECT_TRUE(change.logs.contains("Attendance: Cache file: " + Import("Attendance/Attendance.db")))
            << change.logs.join('\n').toStdString();
        EXPECT_GT(testsupport::DailyRows(Import("Attendance/Attendance.db")), 0);
        EXPECT_TRUE(ReadFileBytes(Import("SchoolConfig.xml")).contains(GlobalEntry()))
            << ReadFileBytes(Import("SchoolConfig.xml")).toStdString();
        EXPECT_FALSE(QDir(Global() + "/Attendance").exists());
    }
}

} // namespace
