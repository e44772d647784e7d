// The import folder is the folder named on the command line or none: tvkbridge is started against the
// TVK sample database with folders whose names the run's paths hold whole (Windows-1252 letters, the
// longest path that leaves room for the names below it) and with folders whose names they cannot
// (characters beyond Windows-1252, bytes that are not UTF-8, longer paths). The first kind is filled
// by first, changed and attendance runs like any other folder; the second is refused before the run
// touches anything, and nothing is made beside it.
#include "support/programlauncher.h"
#include "support/samplerun.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char *const kDsn = "TVKNAMES";
const char *const kNotWindows1252 =
    "The import folder's path cannot be written in Windows-1252, so this run did not start: ";
const char *const kNotUtf8 = "The import folder's path is not valid UTF-8, so this run did not start: ";
const char *const kTooLong =
    "The import folder's path is %1 characters long, and at most 215 fit, so this run did not start: ";

// The bytes of a file; "" when it cannot be read.
std::string Bytes(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every entry below root by its path from there (bytes as they are on disk): a file with a digest of
// its bytes, a folder as "<folder>".
std::map<std::string, std::string> Snapshot(const fs::path &root) {
    std::map<std::string, std::string> entries;
    if (!fs::exists(root))
        return entries;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).native();
        if (entry.is_directory()) {
            entries[name] = "<folder>";
        } else {
            entries[name] = QCryptographicHash::hash(QByteArray::fromStdString(Bytes(entry.path())),
                                                     QCryptographicHash::Sha1)
                                .toHex()
                                .toStdString();
        }
    }
    return entries;
}

// The names whose entries differ between two snapshots.
std::vector<std::string> Differences(const std::map<std::string, std::string> &before,
                                     const std::map<std::string, std::string> &after) {
    std::vector<std::string> names;
    for (const auto &[name, digest] : before) {
        const auto found = after.find(name);
        if (found == after.end())
            names.push_back(name + ": gone");
        else if (found->second != digest)
            names.push_back(name + ": changed");
    }
    for (const auto &[name, digest] : after)
        if (before.find(name) == before.end())
            names.push_back(name + ": made");
    return names;
}

// A name below parent that makes a path of length characters, in parts short enough for the file
// system.
std::string NameOfLength(const std::string &parent, int length) {
    int left = length - int(parent.size()) - 1;
    std::string name;
    for (; left > 100; left -= 100)
        name += std::string(99, 'n') + "/";
    return name + std::string(left, 'n');
}

struct Outcome {
    int code = -1;
    QString out;
    QString err;
};

class FolderNames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(
            testsupport::WriteSampleSource(m_dir.path(), kDsn, m_dir.filePath("tvk.db").toStdString()));
        m_parent = fs::path(m_dir.filePath("names").toStdString());
        fs::create_directory(m_parent);
        // An earlier export, for the cases whose folder holds one.
        const fs::path earlier = fs::path(m_dir.filePath("earlier").toStdString());
        const Outcome first = Run(earlier.native());
        ASSERT_EQ(first.code, 0) << first.err.toStdString();
        m_earlier = earlier;
    }

    // "run" of the sample into folder (its bytes as they are) with the further arguments, started in
    // the test's folder or in cwd (bytes too). The names go through the shell, which passes bytes that
    // a text of the launcher could not.
    Outcome Run(const std::string &folder, const QStringList &extra = {}, const std::string &cwd = "") const {
        QStringList args = testsupport::SampleRunArguments("", kDsn);
        args.removeAt(1);
        args += extra;
        auto escaped = [](const std::string &bytes) {
            QString text;
            for (unsigned char byte : bytes)
                text += QString::asprintf("\\x%02x", byte);
            return text.toStdString();
        };
        const std::string start = cwd.empty() ? m_dir.path().toStdString() : cwd;
        testsupport::ProgramLauncher launcher(m_dir.path());
        launcher.program = "/bin/bash";
        const QString script =
            "cd \"$(printf '%b' \"$START\")\" && exec \"$0\" \"$@\" \"--path=$(printf '%b' \"$FOLDER\")\"";
        const testsupport::ProgramRun run =
            launcher.Run(QStringList{"-c", script, testsupport::BuiltProgram("tvkbridge")} + args,
                         {"FOLDER=" + escaped(folder), "START=" + escaped(start)});
        Outcome outcome;
        EXPECT_TRUE(run.finished && !run.crashed) << folder;
        outcome.code = run.code;
        outcome.out = QString::fromUtf8(run.out);
        outcome.err = QString::fromUtf8(run.err);
        return outcome;
    }

    QTemporaryDir m_dir;
    fs::path m_parent;
    fs::path m_earlier;
};

// What stands at the folder's name before the run.
enum class Before { kNothing, kEmptyFolder, kEarlierExport };

struct RunKind {
    const char *label;
    Before before;
    QStringList extra;
};

const RunKind kRunKinds[] = {
    {"first run, no folder", Before::kNothing, {}},
    {"first run, empty folder", Before::kEmptyFolder, {}},
    {"changed run", Before::kEarlierExport, {"--district=13"}},
    {"attendance run", Before::kEarlierExport, {"--att"}},
};

TEST_F(FolderNames, AFolderWhosePathTheRunCannotHoldIsRefusedBeforeAnythingIsWritten) {
    const std::string parent = m_parent.native();
    struct Case {
        const char *label;
        std::string name; // below the parent, bytes as on disk
        QString reason;   // the text before the folder in the error line
    };
    const Case cases[] = {
        {"Cyrillic", "школа", kNotWindows1252},
        {"Chinese", "学校", kNotWindows1252},
        {"emoji", "a\xF0\x9F\x98\x80", kNotWindows1252},
        {"a byte that is no UTF-8", "bad\xFFname", kNotUtf8},
        {"a sequence cut short", "Sch\xC3", kNotUtf8},
        {"216 characters", NameOfLength(parent, 216), QString(kTooLong).arg(216)},
        {"262 characters", NameOfLength(parent, 262), QString(kTooLong).arg(262)},
    };
    for (const Case &c : cases) {
        for (const RunKind &kind : kRunKinds) {
            SCOPED_TRACE(std::string(c.label) + ", " + kind.label);
            fs::remove_all(m_parent);
            fs::create_directory(m_parent);
            const fs::path folder = m_parent / c.name;
            if (kind.before == Before::kEmptyFolder)
                fs::create_directories(folder);
            if (kind.before == Before::kEarlierExport) {
                fs::create_directories(folder);
                fs::copy(m_earlier, folder, fs::copy_options::recursive);
            }
            const std::map<std::string, std::string> before = Snapshot(m_parent);

            const Outcome run = Run(folder.native(), kind.extra);
            EXPECT_EQ(run.code, 1);
            const QString shown = QString::fromUtf8(folder.native().c_str());
            EXPECT_TRUE(run.err.split('\n').contains("error\tfile\t" + c.reason + shown))
                << run.err.toStdString();
            EXPECT_FALSE(run.out.contains("progress")) << run.out.toStdString();

            // A folder the text of its path names gets the refusal's status; nothing else changes, and
            // nothing is made beside it.
            std::map<std::string, std::string> expected = before;
            const bool named = c.reason != kNotUtf8 && kind.before != Before::kNothing;
            const std::string relative = c.name + "/";
            if (named) {
                expected[relative + "BridgeRun.lock"] = Snapshot(m_earlier)["BridgeRun.lock"];
                expected.erase(relative + "finished_bridge.tmp");
            }
            std::map<std::string, std::string> after = Snapshot(m_parent);
            if (named) {
                const std::string status = Bytes(folder / "Data ExtractorStatus.tmp");
                EXPECT_NE(status.find("\tFailed\t" + c.reason.left(40).toStdString()), std::string::npos)
                    << status;
                EXPECT_TRUE(status.size() >= 2 && status.compare(status.size() - 2, 2, "\r\n") == 0)
                    << status;
                after.erase(relative + "Data ExtractorStatus.tmp");
                expected.erase(relative + "Data ExtractorStatus.tmp");
            }
            EXPECT_EQ(Differences(expected, after), std::vector<std::string>());
        }
    }
}

// A relative path is read below the current folder, whose name counts as part of the path.
TEST_F(FolderNames, ARelativeFolderBelowACurrentFolderThatIsNotUtf8IsRefused) {
    const fs::path current = m_parent / "bad\xFF"
                                        "current";
    fs::create_directories(current);
    const Outcome run = Run("import", {}, current.native());
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.startsWith(QString("error\tfile\t") + kNotUtf8)) << run.err.toStdString();
    EXPECT_TRUE(fs::is_empty(current));
}

TEST_F(FolderNames, AFolderWhosePathTheRunHoldsIsFilledWhole) {
    const std::string parent = m_parent.native();
    const std::string names[] = {"Schüle", "Café ñ", NameOfLength(parent, 215)};
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        fs::remove_all(m_parent);
        fs::create_directory(m_parent);
        const fs::path folder = m_parent / name;
        for (const RunKind &kind : kRunKinds) {
            if (kind.before == Before::kEmptyFolder)
                continue;
            SCOPED_TRACE(kind.label);
            const Outcome run = Run(folder.native(), kind.extra);
            ASSERT_EQ(run.code, 0) << run.err.toStdString();
            EXPECT_TRUE(run.out.contains("bridge_complete"));
            for (const char *file : {"TVK.RDE", "Students.rxf", "SchoolConfig.xml",
                                     "Attendance/Attendance.db", "Data ExtractorStatus.tmp"})
                EXPECT_TRUE(fs::is_regular_file(folder / file)) << file;
            const std::string status = Bytes(folder / "Data ExtractorStatus.tmp");
            EXPECT_NE(status.find("\tSucceeded\tSucceeded"), std::string::npos) << status;
            // Only the folder named: no twin with another spelling of the name.
            const std::string top = name.substr(0, name.find('/'));
            std::vector<std::string> beside;
            for (const fs::directory_entry &entry : fs::directory_iterator(m_parent))
                beside.push_back(entry.path().filename().native());
            EXPECT_EQ(beside, std::vector<std::string>{top});
        }
        int updates = 0;
        for (const fs::directory_entry &entry : fs::directory_iterator(folder))
            updates += entry.path().extension() == ".RDU";
        EXPECT_GE(updates, 1);
    }
}

} // namespace
