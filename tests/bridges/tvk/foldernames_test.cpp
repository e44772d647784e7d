// The import folder is the folder named on the command line or none: tvkbridge is started against the
// TVK sample database with folders whose names the run's paths hold whole (Windows-1252 letters, the
// longest path that leaves room for the names below it) and with folders whose names they cannot
// (characters beyond Windows-1252, bytes that are not UTF-8, longer paths). The first kind is filled
// by first, changed and attendance runs like any other folder; the second is refused before the run
// touches anything, and nothing is made beside it.
#include "support/faultinject.h"
#include "support/programlauncher.h"
#include "support/samplerun.h"

#include <QCryptographicHash>
#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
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

// The bytes of a file, written whole.
void WriteBytes(const fs::path &file, const std::string &bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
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

// Bytes as printf's %b turns them back into the same bytes, whatever they are.
std::string Escaped(const std::string &bytes) {
    QString text;
    for (unsigned char byte : bytes)
        text += QString::asprintf("\\x%02x", byte);
    return text.toStdString();
}

// The host lines of a stream, console log lines left out.
QStringList HostLines(const QString &stream) {
    QStringList lines;
    for (const QString &line : stream.split('\n', Qt::SkipEmptyParts))
        if (!line.startsWith("log\t"))
            lines << line;
    return lines;
}

// The log file of a run of the sample today, by its name.
std::string SampleLogName() {
    return "TVK-" + std::string(TvkSampleSchool) + "-" +
           QDate::currentDate().toString("yyyy-MM-dd").toStdString() + ".log";
}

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
    Outcome Run(const std::string &folder, const QStringList &extra = {}, const std::string &cwd = "",
                const std::vector<std::string> &environment = {}) const {
        QStringList args = testsupport::SampleRunArguments("", kDsn);
        args.removeAt(1);
        args += extra;
        const std::string start = cwd.empty() ? m_dir.path().toStdString() : cwd;
        testsupport::ProgramLauncher launcher(m_dir.path());
        launcher.program = "/bin/bash";
        const QString script =
            "cd \"$(printf '%b' \"$START\")\" && exec \"$0\" \"$@\" \"--path=$(printf '%b' \"$FOLDER\")\"";
        std::vector<std::string> env = environment;
        env.push_back("FOLDER=" + Escaped(folder));
        env.push_back("START=" + Escaped(start));
        const testsupport::ProgramRun run =
            launcher.Run(QStringList{"-c", script, testsupport::BuiltProgram("tvkbridge")} + args, env);
        Outcome outcome;
        EXPECT_TRUE(run.finished && !run.crashed) << folder;
        outcome.code = run.code;
        outcome.out = QString::fromUtf8(run.out);
        outcome.err = QString::fromUtf8(run.err);
        return outcome;
    }

    // The program started in the test's folder with arguments given as bytes, each passed as it is.
    Outcome Command(const std::vector<std::string> &arguments) const {
        QStringList escaped;
        for (const std::string &argument : arguments)
            escaped << QString::fromStdString(Escaped(argument));
        testsupport::ProgramLauncher launcher(m_dir.path());
        launcher.program = "/bin/bash";
        const QString script =
            "program=$0; arguments=(); for a in \"$@\"; do arguments+=(\"$(printf '%b' \"$a\")\"); "
            "done; exec \"$program\" \"${arguments[@]}\"";
        const testsupport::ProgramRun run =
            launcher.Run(QStringList{"-c", script, testsupport::BuiltProgram("tvkbridge")} + escaped);
        Outcome outcome;
        EXPECT_TRUE(run.finished && !run.crashed);
        outcome.code = run.code;
        outcome.out = QString::fromUtf8(run.out);
        outcome.err = QString::fromUtf8(run.err);
        return outcome;
    }

    // The arguments of a command over the sample's data source: "run" gets those of an ordinary run,
    // "test" those of a connection test; each without a folder.
    static std::vector<std::string> SampleCommand(const std::string &command) {
        std::vector<std::string> arguments{command};
        if (command == "version")
            return arguments;
        if (command == "params")
            return {command, "--group=global"};
        QStringList sample = testsupport::SampleRunArguments("", kDsn);
        sample.removeAt(1);
        sample.removeFirst();
        if (command == "test")
            sample << "--group=connection";
        for (const QString &argument : sample)
            arguments.push_back(argument.toStdString());
        return arguments;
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
            // The lock file stays only where it stood: the refusal makes none.
            if (named)
                expected.erase(relative + "finished_bridge.tmp");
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

// Whether text holds a C1 control character, which is what a Windows-1252 letter beyond Latin-1 ("Š",
// "€", "Ž", "œ", "–") becomes when its byte is read as Latin-1.
bool HasC1Control(const QString &text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x80 && c.unicode() <= 0x9F)
            return true;
    return false;
}

// A folder named with the letters of Windows-1252 beyond Latin-1 is named with them wherever a run
// shows it: on the console, in the log file, and in the refusal of a folder below a plain file.
TEST_F(FolderNames, AFolderNamedWithWindows1252LettersBeyondLatin1IsShownAsNamed) {
    const fs::path folder = m_parent / "Škola-€ Žœ–";
    const QString shown = QString::fromStdString(folder.native());
    const Outcome run = Run(folder.native());
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_TRUE(fs::is_regular_file(folder / "TVK.RDE"));
    const std::string log = Bytes(folder / SampleLogName());
    for (const QString &line : {"RDE Folder is: " + shown + "/", "Import Folder: " + shown + "/",
                                "Attendance: Cache file: " + shown + "/Attendance/Attendance.db"}) {
        EXPECT_TRUE(run.out.contains("\t" + line + "\n")) << line.toStdString() << "\n"
                                                          << run.out.toStdString();
        EXPECT_NE(log.find(": " + line.toStdString() + "\r\n"), std::string::npos) << line.toStdString();
    }
    EXPECT_FALSE(HasC1Control(run.out)) << run.out.toStdString();
    EXPECT_FALSE(HasC1Control(run.err)) << run.err.toStdString();
    EXPECT_FALSE(HasC1Control(QString::fromUtf8(log.c_str())));

    std::ofstream(m_parent / "Šfile") << "a plain file\r\n";
    const QString below = QString::fromStdString((m_parent / "Šfile/imp").native());
    const Outcome refused = Run((m_parent / "Šfile/imp").native());
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err.split('\n', Qt::SkipEmptyParts),
              QStringList{"error\tfile\tCould not create rde folder: " + below});
    EXPECT_TRUE(refused.out.contains("\tBridgeTaskBase::SetRDEFolder\tCould not create rde folder: " + below +
                                     ": Not a directory\n"))
        << refused.out.toStdString();
}

// The failures that name a file of such a folder name it with those letters too: a table file that
// cannot be opened or written (the host's line and the log), a leftover that cannot be removed, a
// cache that cannot be opened (also in SQLite's words, which name the path in UTF-8), and a state file
// that cannot be written (whose replacement works on the path in UTF-8).
TEST_F(FolderNames, AFailureInAFolderNamedWithWindows1252LettersBeyondLatin1NamesItsFileAsNamed) {
    const fs::path folder = m_parent / "imp-Š€ Žœ–…";
    const std::string shown = folder.native();
    struct Case {
        const char *label;
        std::vector<std::string> fault;
        const char *entry; // made below the folder before the run: a file, or a link for the cache
        std::string told;  // a line of the log file holds it (a debug line is not on the console)
        int code;          // the run's exit code: only the removal of leftovers goes on
    };
    const Case cases[] = {
        {"a table file that cannot be opened", faultinject::failAt("open", "*/Students.rxf.tmp", 1, "EACCES"),
         nullptr,
         "Failed with error [Could not open file ( 5 ): " + shown + "/Students.rxf.tmp] while writing file",
         1},
        {"a table file that cannot be written", faultinject::failAt("write", "*/Students.rxf.tmp", 1, "EIO"),
         nullptr,
         "Failed with error [Error writing to file: " + shown +
             "/Students.rxf.tmp: The request could not be performed because of an I/O device error.] while "
             "writing file",
         1},
        {"a leftover that cannot be removed",
         faultinject::failAt("unlink", "*/Students.rxf.tmp", 1, "EACCES"), "Students.rxf.tmp",
         "Unfinished files could not be removed: Could not delete spec: " + shown + "/Students.rxf.tmp", 0},
        {"a cache that cannot be opened",
         {},
         "Attendance/Attendance.db",
         "Set Database: " + shown + "/Attendance/Attendance.db is a symbolic link",
         1},
        {"a cache that SQLite cannot open",
         faultinject::failAt("open", "*/Attendance/Attendance.db", 1, "EACCES"), nullptr,
         "(" + shown + "/Attendance/Attendance.db)", 1},
        {"a state file that cannot be written",
         faultinject::failAt("write", "*/SchoolConfig.xml.tmp", 1, "EIO"), nullptr,
         "Error writing to file: " + shown +
             "/SchoolConfig.xml.tmp: The request could not be performed because of an I/O device error.",
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(m_parent);
        fs::create_directories(folder);
        fs::copy(m_earlier, folder, fs::copy_options::recursive);
        if (c.entry && c.fault.empty()) {
            fs::remove(folder / c.entry);
            fs::create_symlink(m_earlier / c.entry, folder / c.entry);
        } else if (c.entry) {
            WriteBytes(folder / c.entry, "cut short");
        }
        const Outcome run = Run(shown, {}, "", c.fault);
        EXPECT_EQ(run.code, c.code);
        const QString log = QString::fromUtf8(Bytes(folder / SampleLogName()).c_str());
        EXPECT_TRUE(log.contains(QString::fromStdString(c.told))) << log.toStdString();
        for (const QString &text : {run.out, run.err, log})
            EXPECT_FALSE(HasC1Control(text)) << text.toStdString();
    }
}

// The bytes of the name a text decoded from name reads as on disk: each byte that is not UTF-8 turned
// into U+FFFD. The folder of that name is where a command that went by the text would write.
std::string DecodedName(const std::string &name) {
    return QString::fromUtf8(QByteArray::fromStdString(name)).toUtf8().toStdString();
}

// The entries that a command made or changed below root (as Differences names them) that do not lie in
// folder, which is relative to root.
std::vector<std::string> ChangedOutside(const std::map<std::string, std::string> &before,
                                        const std::map<std::string, std::string> &after,
                                        const std::string &folder) {
    std::vector<std::string> outside;
    for (const std::string &change : Differences(before, after))
        if (change.compare(0, folder.size() + 1, folder + "/") != 0 && change != folder + ": made")
            outside.push_back(change);
    return outside;
}

// A "--path" with a ".." after a symbolic link names the folder the kernel opens, the parent of the
// link's target, and one with a ".." after a missing folder names the folder beside it. Everything a
// command writes lands in that one folder, and nothing is made beside it.
TEST_F(FolderNames, EverythingACommandWritesLandsInTheFolderTheKernelOpens) {
    struct Case {
        const char *label;
        std::string path;   // the "--path" below the parent
        std::string folder; // the folder the kernel opens by it, below the parent
    };
    const Case cases[] = {
        {"a \"..\" after a link", "link/../imp", "real/imp"},
        {"a \"..\" after a missing folder", "nosub/../imp", "imp"},
        {"both", "nosub/../link/../imp", "real/imp"},
    };
    const std::string log = SampleLogName();
    const struct {
        const char *command;
        std::vector<std::string> files;
    } commands[] = {
        {"run",
         {"TVK.RDE", "SchoolConfig.xml", "Attendance/Attendance.db", "BridgeRun.lock", "BridgeStatus.tmp",
          "Data ExtractorStatus.tmp", "finished_bridge.tmp", log}},
        {"version", {"BridgeRun.lock", "Data ExtractorStatus.tmp", "finished_bridge.tmp"}},
    };
    // The parent's own path has no link in it, so the folder's text is the same however it is read.
    const fs::path parent = fs::canonical(m_parent);
    for (const Case &c : cases) {
        for (const auto &command : commands) {
            SCOPED_TRACE(std::string(c.label) + ", " + command.command);
            fs::remove_all(parent);
            fs::create_directories(parent / "real/deep");
            fs::create_directory_symlink(parent / "real/deep", parent / "link");
            const std::map<std::string, std::string> before = Snapshot(parent);

            std::vector<std::string> arguments = SampleCommand(command.command);
            arguments.push_back("--path=" + (parent / c.path).native());
            const Outcome outcome = Command(arguments);
            ASSERT_EQ(outcome.code, 0) << outcome.err.toStdString();

            const fs::path folder = parent / c.folder;
            for (const std::string &file : command.files)
                EXPECT_TRUE(fs::is_regular_file(folder / file)) << file;
            const std::string status = Bytes(folder / "Data ExtractorStatus.tmp");
            EXPECT_NE(status.find("\tSucceeded\tSucceeded\r\n"), std::string::npos) << status;
            EXPECT_EQ(ChangedOutside(before, Snapshot(parent), c.folder), std::vector<std::string>());
            if (command.command == std::string("run")) {
                EXPECT_TRUE(outcome.out.contains("RDE Folder is: " + QString::fromStdString(folder.native())))
                    << outcome.out.toStdString();
            }
        }
    }
}

// A "--logpath" that no text of the program names whole is a log folder that cannot be used: the run
// says so and writes its log into the documents folder; no folder is made for it, and one that its
// text names is left alone.
TEST_F(FolderNames, ALogFolderWhosePathIsNotUtf8IsToldAndTheLogGoesToTheDocumentsFolder) {
    const fs::path documents = fs::path(m_dir.filePath("home/Documents").toStdString());
    const std::string log = SampleLogName();
    struct Case {
        const char *label;
        std::string name;   // the log folder below the parent
        bool decodedExists; // the folder of the name the decoded text reads as stands
    };
    const Case cases[] = {
        {"a byte that is no UTF-8", "log\xFFs", false},
        {"a byte that is no UTF-8, its text's folder there", "log\xFFs", true},
        {"a sequence cut short, its text's folder there", "logs\xC3", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(m_parent);
        fs::create_directory(m_parent);
        fs::remove(documents / log);
        if (c.decodedExists)
            fs::create_directory(m_parent / DecodedName(c.name));
        const std::map<std::string, std::string> before = Snapshot(m_parent);

        std::vector<std::string> arguments = SampleCommand("run");
        arguments.push_back("--path=" + (m_parent / "imp").native());
        arguments.push_back("--logpath=" + (m_parent / c.name).native());
        const Outcome outcome = Command(arguments);
        ASSERT_EQ(outcome.code, 0) << outcome.err.toStdString();

        const QString shown = QString::fromUtf8((m_parent / c.name).native().c_str());
        const QString told =
            "error\tLog File Error\tThe log folder's path is not valid UTF-8, so the log "
            "cannot be written there: " +
            shown + ". Will now write to: " +
            QString::fromStdString((documents / ("TVK-" + std::string(TvkSampleSchool))).native());
        EXPECT_EQ(outcome.err.split('\n', Qt::SkipEmptyParts), QStringList{told});
        EXPECT_TRUE(fs::is_regular_file(documents / log));
        EXPECT_TRUE(fs::is_regular_file(m_parent / "imp" / log));
        EXPECT_EQ(ChangedOutside(before, Snapshot(m_parent), "imp"), std::vector<std::string>());
    }
}

// Any other command given a "--path" that is not UTF-8 answers as it answers for any folder, and
// writes nothing for that folder: no lock file, no status files, no folder; neither in the folder its
// bytes name nor in the one its text reads as.
TEST_F(FolderNames, ACommandWhosePathIsNotUtf8AnswersAndWritesNothingForIt) {
    const std::string name = "bad\xFF"
                             "name";
    for (const char *command : {"version", "params", "test", "defaults"}) {
        for (const bool foldersExist : {false, true}) {
            SCOPED_TRACE(std::string(command) + (foldersExist ? ", both folders there" : ", no folder"));
            fs::remove_all(m_parent);
            fs::create_directory(m_parent);
            if (foldersExist) {
                fs::create_directory(m_parent / name);
                fs::create_directory(m_parent / DecodedName(name));
            }
            const std::map<std::string, std::string> before = Snapshot(m_parent);
            // The same command on a folder the text names, away from the parent.
            const fs::path reference = fs::path(m_dir.filePath("reference").toStdString()) / "folder";
            fs::remove_all(reference.parent_path());
            fs::create_directories(foldersExist ? reference : reference.parent_path());

            std::vector<std::string> arguments = SampleCommand(command);
            arguments.push_back("--path=" + reference.native());
            const Outcome expected = Command(arguments);
            arguments.back() = "--path=" + (m_parent / name).native();
            const Outcome outcome = Command(arguments);

            EXPECT_EQ(outcome.code, expected.code);
            EXPECT_EQ(HostLines(outcome.out), HostLines(expected.out));
            EXPECT_EQ(HostLines(outcome.err), HostLines(expected.err));
            EXPECT_EQ(Differences(before, Snapshot(m_parent)), std::vector<std::string>());
        }
    }
}

// Whether a stream holds the console log line of that level and source whose message is text.
bool HasLogLine(const QString &stream, const QString &level, const QString &source, const QString &text) {
    for (const QString &line : stream.split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split('\t');
        if (fields.size() >= 5 && fields[0] == "log" && fields[1].trimmed() == level && fields[3] == source &&
            QStringList(fields.mid(4)).join('\t') == text)
            return true;
    }
    return false;
}

// The other commands given a "--path" that a run refuses answer as always, but, as such a refused run,
// write nothing for that folder (no folder, no parent, no lock, no status files) and say so; the reason
// is the run's own, in the run's words. A path that names no folder is named as given, as the run names
// it, never by a folder that its text without the ".." would name.
TEST_F(FolderNames, ACommandGivenAFolderThatARunRefusesAnswersAndWritesNothingForIt) {
    const fs::path parent = fs::canonical(m_parent);
    const std::string euro = "\xE2\x82\xAC";
    // A folder of 215 characters below the parent whose last 133 are "€": 481 bytes in UTF-8.
    std::string euros = "/";
    for (int i = 0; i < 133; ++i)
        euros += i == 80 ? "/" + euro : euro;
    const std::string tooManyBytes = NameOfLength(parent.native(), 215 - 133 - 2) + euros;
    // Below a link, a short path that leads to a folder of 479 bytes.
    std::string reached = NameOfLength(parent.native(), 215 - 132 - 2) + "/";
    for (int i = 0; i < 132; ++i)
        reached += i == 80 ? "/" + euro : euro;
    const QString notADirectory = QString::fromLocal8Bit(std::strerror(ENOTDIR));
    const QString tooManyBytesReason = "The import folder's path is 215 characters long, 481 bytes in UTF-8, "
                                       "and at most 479 bytes fit, so this run did not start: ";
    const std::string leadsTo = (parent / reached).native() + "/imp";
    const QString linkReason = QString("The import folder's path leads to %1, %2 bytes in UTF-8, and at most "
                                       "479 bytes fit, so this run did not start: ")
                                   .arg(QString::fromStdString(leadsTo))
                                   .arg(leadsTo.size());
    struct Case {
        const char *label;
        std::string path;  // the "--path" below the parent
        QString reason;    // the run's refusal, before the folder; empty for a path that names no folder
        std::string inner; // for a path that names no folder: the ".." the kernel refuses
    };
    const Case cases[] = {
        {"Cyrillic", "школа", kNotWindows1252, ""},
        {"an emoji", "imp\xF0\x9F\x98\x80", kNotWindows1252, ""},
        {"216 characters", NameOfLength(parent.native(), 216), QString(kTooLong).arg(216), ""},
        {"262 characters", NameOfLength(parent.native(), 262), QString(kTooLong).arg(262), ""},
        {"more than 479 bytes", tooManyBytes, tooManyBytesReason, ""},
        {"a link to a folder of 479 bytes", "share/imp", linkReason, ""},
        {"a \"..\" after a plain file", "x/file/../imp", "", "x/file/.."},
    };
    const struct {
        const char *command;
        const char *file; // what "--path" names below the folder
    } commands[] = {
        {"run", ""},     {"version", ""}, {"params", ""}, {"test", ""}, {"defaults", "/RKConfig.xml"},
        {"defaults", ""}};
    for (const Case &c : cases) {
        for (const bool folderThere : {false, true}) {
            for (const auto &command : commands) {
                const bool ofFolder = command.command == std::string("defaults") && !*command.file;
                // "defaults" takes a "--path" that is no folder as its file, and writes beside it.
                if (ofFolder && !folderThere && c.inner.empty())
                    continue;
                SCOPED_TRACE(std::string(c.label) + ", " + command.command + command.file +
                             (folderThere ? ", folder there" : ", no folder"));
                fs::remove_all(parent);
                fs::create_directory(parent);
                fs::create_directories(parent / "x");
                std::ofstream(parent / "x/file") << "a plain file\r\n";
                fs::create_directories(parent / reached);
                fs::create_directory_symlink(parent / reached, parent / "share");
                // The folder, or for a path that names no folder the one its text without ".." names.
                const fs::path folder = c.inner.empty() ? parent / c.path : parent / "x/imp";
                if (folderThere) {
                    fs::create_directories(folder);
                    fs::copy(m_earlier, folder, fs::copy_options::recursive);
                }
                const std::map<std::string, std::string> before = Snapshot(parent);
                // The same command on a folder a run takes, away from the parent.
                const fs::path reference = fs::path(m_dir.filePath("reference").toStdString()) / "folder";
                fs::remove_all(reference.parent_path());
                fs::create_directories(folderThere ? reference : reference.parent_path());

                const std::string given = (parent / c.path).native();
                std::vector<std::string> arguments = SampleCommand(command.command);
                arguments.push_back("--path=" + reference.native() + command.file);
                const Outcome expected = Command(arguments);
                arguments.back() = "--path=" + given + command.file;
                const Outcome outcome = Command(arguments);

                const QString shown = QString::fromStdString(given);
                const QString reason = c.reason + shown;
                if (command.command == std::string("run")) {
                    EXPECT_EQ(outcome.code, 1);
                    const QString error = c.inner.empty() ? reason : "Could not create rde folder: " + shown;
                    EXPECT_TRUE(outcome.err.split('\n').contains("error\tfile\t" + error))
                        << outcome.err.toStdString();
                    if (!folderThere || c.inner.size()) {
                        EXPECT_EQ(Differences(before, Snapshot(parent)), std::vector<std::string>());
                    }
                    continue;
                }
                EXPECT_EQ(outcome.code, expected.code);
                EXPECT_EQ(HostLines(outcome.out), HostLines(expected.out));
                EXPECT_EQ(HostLines(outcome.err), HostLines(expected.err));
                const QString path = shown + command.file;
                const QString told =
                    c.inner.empty()
                        ? "The folder's path is one a run refuses, so this command writes no status files "
                          "there: " +
                              shown + " (" + reason + ")"
                        : "The folder's path names no folder, so this command writes no status files there: " +
                              path + " (" + QString::fromStdString((parent / c.inner).native()) + ": " +
                              notADirectory + ")";
                EXPECT_TRUE(HasLogLine(outcome.out, "Informational", "ZEPConfig::dispatchCommand", told))
                    << outcome.out.toStdString();
                EXPECT_EQ(Differences(before, Snapshot(parent)), std::vector<std::string>());
            }
        }
    }
}

// A run refused for a "--path" that is not UTF-8, for that or on its command line, leaves no status
// where the path's text points: that folder is another than the one the bytes name, even when it
// exists.
TEST_F(FolderNames, ARefusedRunWhosePathIsNotUtf8WritesNothingInTheFolderItsTextNames) {
    const std::string name = "bad\xFF"
                             "name";
    struct Case {
        const char *label;
        std::vector<std::string> arguments; // before the "--path"
    };
    std::vector<std::string> unknownOption = SampleCommand("run");
    unknownOption.push_back("--colour=red");
    const Case cases[] = {
        {"a whole run", SampleCommand("run")},
        {"an unknown option", unknownOption},
        {"a missing requirement", {"run", "--school=1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(m_parent);
        for (const std::string &folder : {name, DecodedName(name)}) {
            fs::create_directories(m_parent / folder);
            fs::copy(m_earlier, m_parent / folder, fs::copy_options::recursive);
        }
        const std::map<std::string, std::string> before = Snapshot(m_parent);

        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("--path=" + (m_parent / name).native());
        const Outcome outcome = Command(arguments);
        EXPECT_EQ(outcome.code, 1);
        EXPECT_EQ(Differences(before, Snapshot(m_parent)), std::vector<std::string>());
    }
}

// The state file of folder with value (bytes as they stand in the file) as its global folder.
void SetGlobalFolder(const fs::path &folder, const std::string &value) {
    std::string state = Bytes(folder / "SchoolConfig.xml");
    const std::string empty = "<GlobalFolder GlobalFolderValue=\"\"/>";
    const size_t at = state.find(empty);
    ASSERT_NE(at, std::string::npos) << state;
    state.replace(at, empty.size(), "<GlobalFolder GlobalFolderValue=\"" + value + "\"/>");
    WriteBytes(folder / "SchoolConfig.xml", state);
}

// The entries of a snapshot that a run writes whatever its outcome: its status files and its log.
std::map<std::string, std::string> WithoutRunFiles(std::map<std::string, std::string> entries) {
    for (auto it = entries.begin(); it != entries.end();) {
        const std::string &name = it->first;
        const bool run = name.size() >= 4 && (name.compare(name.size() - 4, 4, ".tmp") == 0 ||
                                              name.compare(name.size() - 4, 4, ".log") == 0);
        it = run ? entries.erase(it) : std::next(it);
    }
    return entries;
}

const char *const kUnholdableGlobalFolder =
    "The global folder of the attendance cache, GlobalFolderValue in SchoolConfig.xml, cannot be held whole by a path (Windows-1252 text of at most 228 characters, 479 bytes in UTF-8), so this run did not start and changed nothing: ";

// A global folder that a path cannot hold whole names no folder the run may use: the value a run reads
// would be another folder (a "?" for each character Windows-1252 lacks, however the file writes it) or
// fail part way. A configuration change then stops before it deletes anything, and says why, with the
// setting and the value as written; a "?" that the file holds as it is, and the longest path that
// leaves room for the cache's names, are global folders like any other.
TEST_F(FolderNames, AGlobalFolderThatNoPathCanHoldStopsAChangeBeforeItDeletesAnything) {
    const std::string parent = m_parent.native();
    const std::string references = "&#1096;&#1082;&#1086;&#1083;&#1072;";
    struct Case {
        const char *label;
        std::string value; // as written in the state file
        std::string meant; // the folder the value is read as, below the parent ("" when none)
        std::string shown; // the folder as the refusal shows it; "" when the folder is used
    };
    const Case cases[] = {
        {"character references beyond Windows-1252", parent + "/" + references, "school",
         parent + "/" + references},
        {"UTF-8 bytes beyond Windows-1252", parent + "/школа", "school", parent + "/" + references},
        {"one character past the longest path", parent + "/" + NameOfLength(parent, 229), "",
         parent + "/" + NameOfLength(parent, 229)},
        {"a \"?\" written as it is", parent + "/?????", "?????", ""},
        {"the longest path", parent + "/" + NameOfLength(parent, 228), NameOfLength(parent, 228), ""},
        {"the longest path with its final \"/\"", parent + "/" + NameOfLength(parent, 228) + "/",
         NameOfLength(parent, 228), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(m_parent);
        fs::create_directory(m_parent);
        const fs::path import = m_parent / "import";
        fs::copy(m_earlier, import, fs::copy_options::recursive);
        SetGlobalFolder(import, c.value);
        // A folder beside it whose name is what the lost characters read as, and the folder meant.
        fs::create_directories(m_parent / "?????");
        WriteBytes(m_parent / "?????" / "keep.txt", "the district's other folder\r\n");
        fs::create_directories(m_parent / "школа");
        if (!c.meant.empty())
            fs::create_directories(m_parent / c.meant);
        const std::map<std::string, std::string> before = Snapshot(m_parent);

        const Outcome run = Run(import.native(), {"--district=13"});
        if (c.shown.empty()) {
            ASSERT_EQ(run.code, 0) << run.err.toStdString();
            EXPECT_TRUE(fs::is_regular_file(m_parent / c.meant / "Attendance/Attendance.db"));
            EXPECT_FALSE(fs::exists(import / "Attendance/Attendance.db"));
            EXPECT_NE(Bytes(import / "SchoolConfig.xml").find("GlobalFolderValue=\"" + c.value + "\""),
                      std::string::npos);
            continue;
        }
        EXPECT_EQ(run.code, 1);
        const QString message =
            QString(kUnholdableGlobalFolder) + QString::fromStdString(c.shown) +
            " Correct the setting in SchoolConfig.xml to the district's folder, and run again.";
        EXPECT_TRUE(run.out.contains(message)) << run.out.toStdString();
        EXPECT_FALSE(run.out.contains("Bridge Configuration Changed.")) << run.out.toStdString();
        EXPECT_NE(Bytes(import / "Data ExtractorStatus.tmp").find("Failed"), std::string::npos);
        // Nothing of the folder's state nor of the folders beside it changed.
        EXPECT_EQ(Differences(WithoutRunFiles(before), WithoutRunFiles(Snapshot(m_parent))),
                  std::vector<std::string>());
    }
}

// A folder listing meets names that users left in the import folder. One too long for a path below it
// fails the run with its name and what cures it, whatever step lists it; the longest folder is the one
// the run takes (215 characters: a name of 46 has no room).
TEST_F(FolderNames, ANameTooLongForAPathIsToldByItsNameAndItsCure) {
    const std::string parent = m_parent.native();
    const std::string longest = NameOfLength(parent, 215);
    // A name of length characters, made of start, filler and end.
    auto named = [](const std::string &start, int length, const std::string &end) {
        return start + std::string(size_t(length) - start.size() - end.size(), 'x') + end;
    };
    struct Case {
        const char *label;
        std::string entry; // below the import folder
        QStringList extra;
        bool alone; // the folder holds the entry alone, not an earlier export
    };
    const Case cases[] = {
        {"a copy of an update file",
         named("Update 20261219000000 - Copy (2)", 46, ".RDU"),
         {"--district=13"},
         false},
        {"an AATP file", named("AATP", 46, ""), {"--district=13"}, false},
        {"a file in PAT", "PAT/" + named("", 42, ".txt"), {"--district=13"}, false},
        {"a table file in an attendance run", named("Students - Copy", 46, ".rxf"), {"--att"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(m_parent);
        fs::create_directory(m_parent);
        const fs::path folder = m_parent / longest;
        fs::create_directories(folder.parent_path());
        if (c.alone)
            fs::create_directories(folder);
        else
            fs::copy(m_earlier, folder, fs::copy_options::recursive);
        fs::create_directories((folder / c.entry).parent_path());
        WriteBytes(folder / c.entry, "left by a user\r\n");
        const std::string name = fs::path(c.entry).filename().native();
        const std::string in = (folder / c.entry).parent_path().native() + "/";

        const Outcome run = Run(folder.native(), c.extra);
        EXPECT_EQ(run.code, 1);
        const int room = 260 - int(in.size() - 1);
        const QString told =
            QString::fromStdString("The name of " + in + name + " is too long for a path of this program: ") +
            QString("Appended length (%1) would make path length exceed maximum %2.")
                .arg(name.size())
                .arg(room) +
            " Give the folder a shorter path or the entry a shorter name.";
        EXPECT_TRUE(run.out.contains(told)) << run.out.toStdString();
        EXPECT_TRUE(fs::exists(folder / c.entry));
    }
}

// The program's own temporary names, at their longest (the highest process number the kernel gives),
// fit below the longest folder a run takes: the next run removes what a command that died left there.
TEST_F(FolderNames, TheProgramsOwnLeftoversBelowTheLongestFolderAreRemovedByTheNextRun) {
    const std::string parent = m_parent.native();
    // The longest folder as the refusal of a longer one tells it.
    const Outcome refused = Run(m_parent.native() + "/" + NameOfLength(parent, 262));
    const QRegularExpressionMatch fit = QRegularExpression("at most (\\d+) fit").match(refused.err);
    ASSERT_TRUE(fit.hasMatch()) << refused.err.toStdString();
    const int longest = fit.captured(1).toInt();
    EXPECT_EQ(longest, 215);
    const fs::path folder = m_parent / NameOfLength(parent, longest);
    fs::create_directories(folder.parent_path());
    fs::copy(m_earlier, folder, fs::copy_options::recursive);
    const std::string leftovers[] = {
        "Data ExtractorStatus.tmp.tmp-4194303-0123abcd",
        "finished_bridge.tmp.tmp-4194303-0123abcd",
        "BridgeStatus.tmp.tmp-4194303-0123abcd",
        "TVK-101-2026-12-19.log.tmp-4194303-0123abcd",
        "SchoolConfig.xml.tmp",
        "TVK.RDE.tmp",
        "StudentGuardian1.rxf.tmp",
        "Update 20261219000000.RDU.tmp",
    };
    for (const std::string &name : leftovers)
        WriteBytes(folder / name, "cut short");

    const Outcome run = Run(folder.native());
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_FALSE(run.out.contains("Unfinished files could not be removed")) << run.out.toStdString();
    for (const std::string &name : leftovers)
        EXPECT_FALSE(fs::exists(folder / name)) << name;
}

// The log's name holds the school value, and its copy's temporary name must fit below the folder too:
// a school value of more than five characters takes one character off the longest folder for each. A
// folder one character longer is refused for its own length past 215, and for the log's name below.
TEST_F(FolderNames, TheLongestFolderLeavesRoomForTheLogOfTheSchoolValue) {
    const std::string parent = m_parent.native();
    struct Case {
        const char *school;
        int longest;
    };
    const Case cases[] = {{"101", 215}, {"12345", 215}, {"123456", 214}, {"1234567890", 210}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.school);
        const std::string folder = parent + "/" + NameOfLength(parent, c.longest + 1);
        const Outcome run = Run(folder, {QString("--school=") + c.school});
        EXPECT_EQ(run.code, 1);
        const int log = int(SampleLogName().size() - std::strlen(TvkSampleSchool) + std::strlen(c.school));
        const QString told =
            c.longest == 215
                ? QString("The import folder's path is %1 characters long, and at most %2 fit")
                      .arg(c.longest + 1)
                      .arg(c.longest)
                : QString("The school value makes the log file's name %1 characters long, and at most %2 fit")
                      .arg(log)
                      .arg(log - 1);
        EXPECT_TRUE(run.err.contains(told)) << run.err.toStdString();
    }
}

// A school value that makes the log's name too long for any path below the folder refuses the run
// for that cause, before the run touches anything, never with a folder length that fits less than
// nothing; a shorter one runs into the same folder.
TEST_F(FolderNames, ASchoolValueTooLongForTheLogsNameRefusesTheRunForThatCause) {
    const fs::path folder = m_parent / "import";
    const std::string shown = folder.native();
    const std::string school(300, 's');
    const int room = 260 - int(shown.size()) - 21;
    const Outcome refused = Run(shown, {QString::fromStdString("--school=" + school)});
    EXPECT_EQ(refused.code, 1);
    const QString told = QString("error\tfile\tThe school value makes the log file's name 319 characters "
                                 "long, and at most %1 fit in the import folder, so this run did not "
                                 "start: ")
                             .arg(room) +
                         QString::fromStdString(shown);
    EXPECT_TRUE(refused.err.split('\n').contains(told)) << refused.err.toStdString();
    EXPECT_FALSE(refused.err.contains("at most -")) << refused.err.toStdString();
    EXPECT_FALSE(refused.out.contains("progress")) << refused.out.toStdString();
    EXPECT_FALSE(fs::exists(folder));

    // The longest school value the folder leaves room for: the run starts, and its log, named with it,
    // lies in the folder.
    const std::string fits(size_t(room) - (SampleLogName().size() - std::strlen(TvkSampleSchool)), 's');
    const Outcome run = Run(shown, {QString::fromStdString("--school=" + fits)});
    EXPECT_FALSE(run.err.contains("error\tfile\t")) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("start_progress")) << run.out.toStdString();
    const std::string log =
        "TVK-" + fits + "-" + QDate::currentDate().toString("yyyy-MM-dd").toStdString() + ".log";
    EXPECT_EQ(int(log.size()), room);
    EXPECT_TRUE(fs::is_regular_file(folder / log));
}

// SQLite opens the cache by its path in UTF-8, three bytes for a letter such as "€": a folder of 215
// characters whose path takes more than 479 bytes is refused up front, with its length in both units,
// instead of failing every run at the cache; one of 479 bytes is filled whole, cache included.
TEST_F(FolderNames, AFolderWhosePathTakesTooManyBytesForTheCacheIsRefusedUpFront) {
    const std::string parent = m_parent.native();
    const std::string euro = "\xE2\x82\xAC";
    // A folder of 215 characters below the parent, euros of them "€" at its end.
    auto named = [&](int euros) {
        std::string tail;
        for (int left = euros; left > 0; left -= 80) {
            tail += "/";
            for (int i = 0; i < std::min(80, left); ++i)
                tail += euro;
        }
        const int plain = 215 - euros - int(tail.size() - 3 * size_t(euros));
        return NameOfLength(parent, plain) + tail;
    };
    struct Case {
        int euros;
        int bytes;
    };
    const Case cases[] = {{132, 479}, {133, 481}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.euros);
        fs::remove_all(m_parent);
        fs::create_directory(m_parent);
        const fs::path folder = m_parent / named(c.euros);
        ASSERT_EQ(int(folder.native().size()), c.bytes);
        ASSERT_EQ(QString::fromStdString(folder.native()).size(), 215);
        const Outcome run = Run(folder.native());
        if (c.bytes <= 479) {
            ASSERT_EQ(run.code, 0) << run.err.toStdString();
            EXPECT_TRUE(fs::is_regular_file(folder / "Attendance/Attendance.db"));
            EXPECT_TRUE(run.out.contains("bridge_complete"));
            continue;
        }
        EXPECT_EQ(run.code, 1);
        const QString told = QString("error\tfile\tThe import folder's path is 215 characters long, %1 bytes "
                                     "in UTF-8, and at most 479 bytes fit, so this run did not start: ")
                                 .arg(c.bytes) +
                             QString::fromStdString(folder.native());
        EXPECT_TRUE(run.err.split('\n').contains(told)) << run.err.toStdString();
        EXPECT_FALSE(run.out.contains("progress")) << run.out.toStdString();
        EXPECT_FALSE(fs::exists(folder));
    }

    // SQLite names the cache by the path the links lead to: a short path through a link to such a
    // folder is refused by that path.
    fs::remove_all(m_parent);
    fs::create_directory(m_parent);
    const fs::path target = m_parent / named(132);
    fs::create_directories(target);
    fs::create_directory_symlink(target, m_parent / "share");
    const fs::path folder = m_parent / "share/imp";
    const std::string reached = target.native() + "/imp";
    ASSERT_GT(reached.size(), 479u);
    const Outcome run = Run(folder.native());
    EXPECT_EQ(run.code, 1);
    const QString told =
        QString("error\tfile\tThe import folder's path leads to %1, %2 bytes in UTF-8, and at "
                "most 479 bytes fit, so this run did not start: ")
            .arg(QString::fromStdString(reached))
            .arg(reached.size()) +
        QString::fromStdString(folder.native());
    EXPECT_TRUE(run.err.split('\n').contains(told)) << run.err.toStdString();
    EXPECT_FALSE(fs::exists(target / "imp"));
}

// A run refused for its folder leaves no lock file where none stood (the one it holds while it writes
// its status goes with that hold): a folder that exists keeps every entry it held, and gets only the
// refusal's status (the status file "Failed" with the reason, no finished marker), with the refusal's
// exit code and line as ever. So does the folder that a link leads to.
TEST_F(FolderNames, ARunRefusedForItsFolderMakesNoLockFileThere) {
    const std::string parent = m_parent.native();
    // A folder of 215 characters, 481 bytes in UTF-8: 133 euros at its end.
    std::string euros = "/";
    for (int i = 0; i < 133; ++i)
        euros += i == 80 ? "/\xE2\x82\xAC" : "\xE2\x82\xAC";
    const std::string tooManyBytes = NameOfLength(parent, 215 - 133 - 2) + euros;
    struct Case {
        const char *label;
        std::string name;   // the folder below the parent, as --path names it
        std::string target; // a folder below the parent that name links to; empty: name is the folder
        QString reason;     // the error line's text, its folder left out
    };
    const Case cases[] = {
        {"216 characters", NameOfLength(parent, 216), "", QString(kTooLong).arg(216)},
        {"more than 479 bytes", tooManyBytes, "",
         "The import folder's path is 215 characters long, 481 bytes in UTF-8, and at most 479 bytes fit, so "
         "this run did not start: "},
        {"a letter beyond Windows-1252", "\xD1\x88kola", "", kNotWindows1252},
        {"a decomposed accent", "Cafe\xCC\x81", "", kNotWindows1252},
        {"a link to a folder of more than 479 bytes", "share", tooManyBytes,
         QString(
             "The import folder's path leads to %1, 481 bytes in UTF-8, and at most 479 bytes fit, so this "
             "run did not start: ")
             .arg(QString::fromStdString(parent + "/" + tooManyBytes))},
    };
    for (const Case &c : cases) {
        for (const Before before : {Before::kEmptyFolder, Before::kEarlierExport}) {
            SCOPED_TRACE(std::string(c.label) +
                         (before == Before::kEmptyFolder ? ", empty" : ", earlier export"));
            fs::remove_all(m_parent);
            fs::create_directory(m_parent);
            const fs::path folder = m_parent / c.name;
            const fs::path real = c.target.empty() ? folder : m_parent / c.target;
            fs::create_directories(real);
            if (!c.target.empty())
                fs::create_directory_symlink(real, folder);
            if (before == Before::kEarlierExport) {
                fs::copy(m_earlier, real, fs::copy_options::recursive);
                ASSERT_TRUE(fs::is_regular_file(real / "BridgeRun.lock"));
            }
            std::map<std::string, std::string> expected = Snapshot(m_parent);

            const Outcome run = Run(folder.native());
            EXPECT_EQ(run.code, 1);
            EXPECT_EQ(HostLines(run.err),
                      QStringList{"error\tfile\t" + c.reason + QString::fromStdString(folder.native())});
            EXPECT_FALSE(run.out.contains("progress")) << run.out.toStdString();

            const std::string status = Bytes(real / "Data ExtractorStatus.tmp");
            EXPECT_NE(status.find("\tFailed\t" + c.reason.left(40).toStdString()), std::string::npos)
                << status;
            std::map<std::string, std::string> after = Snapshot(m_parent);
            const std::string relative = fs::relative(real, m_parent).native() + "/";
            after.erase(relative + "Data ExtractorStatus.tmp");
            expected.erase(relative + "Data ExtractorStatus.tmp");
            expected.erase(relative + "finished_bridge.tmp");
            EXPECT_EQ(Differences(expected, after), std::vector<std::string>());
            EXPECT_EQ(fs::exists(real / "BridgeRun.lock"), before == Before::kEarlierExport);
        }
    }

    // Where the file system offers no locks, the lock file made for the refusal cannot be held, and
    // goes again at once.
    fs::remove_all(m_parent);
    fs::create_directories(m_parent / "\xD1\x88kola");
    const Outcome unlocked =
        Run((m_parent / "\xD1\x88kola").native(), {}, "", faultinject::failFlock(ENOLCK));
    EXPECT_EQ(unlocked.code, 1);
    EXPECT_NE(Bytes(m_parent / "\xD1\x88kola/Data ExtractorStatus.tmp")
                  .find(std::string("\tFailed\t") + kNotWindows1252),
              std::string::npos);
    EXPECT_FALSE(fs::exists(m_parent / "\xD1\x88kola/BridgeRun.lock"));
}

// "defaults" opens a "--path" that is not UTF-8 by its bytes: the file it names is read, never the one
// that its text names (where each byte that is not UTF-8 reads as U+FFFD), which holds another school
// here. A file that is not there is told as ever, by the path's text.
TEST_F(FolderNames, DefaultsReadsAFileWhosePathIsNotUtf8ByItsBytes) {
    const std::string school = "<RKSchoolConfFile><RKSchoolConf ZEPDSN=\"%1\"/></RKSchoolConfFile>";
    auto rkConfig = [&](const char *dsn) { return QString::fromStdString(school).arg(dsn).toStdString(); };
    struct Case {
        const char *label;
        std::string file; // below the parent: the path given, bytes as on disk
        bool there;       // whether the file stands there
    };
    const Case cases[] = {
        {"a folder whose name is not UTF-8", "b\xFF\xFE/RKConfig.xml", true},
        {"a folder below one whose name is not UTF-8", "bad\xFFname/inner/RKConfig.xml", true},
        {"a file whose name is not UTF-8",
         "ok/RK\xFE"
         "Config.xml",
         true},
        {"a missing file in a folder whose name is not UTF-8", "b\xFF\xFE/RKConfig.xml", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(m_parent);
        fs::create_directory(m_parent);
        const fs::path file = m_parent / c.file;
        const fs::path decoded = m_parent / DecodedName(c.file);
        fs::create_directories(file.parent_path());
        fs::create_directories(decoded.parent_path());
        WriteBytes(decoded, rkConfig("text"));
        if (c.there)
            WriteBytes(file, rkConfig("bytes"));
        const std::map<std::string, std::string> before = Snapshot(m_parent);

        const Outcome outcome = Command({"defaults", "--path=" + file.native()});
        if (c.there) {
            EXPECT_EQ(outcome.code, 0) << outcome.out.toStdString();
            EXPECT_EQ(HostLines(outcome.out),
                      (QStringList{"start_progress\t1", "start_setting", "setting\tdefault\tpath\t",
                                   "setting\tconnection\tdsn\tbytes", "setting\tschool\tdistrict\t",
                                   "setting\tschool\tschool\t", "end_setting", "end_progress"}));
        } else {
            EXPECT_EQ(outcome.code, 1);
            EXPECT_EQ(HostLines(outcome.out), (QStringList{"start_progress\t0", "end_progress"}));
            EXPECT_TRUE(HasLogLine(outcome.out, "Warning", "ZEPConfig::commandDefaults",
                                   "Could not open: " + QString::fromUtf8(file.native().c_str())))
                << outcome.out.toStdString();
        }
        EXPECT_EQ(HostLines(outcome.err), QStringList());
        EXPECT_EQ(Differences(before, Snapshot(m_parent)), std::vector<std::string>());
    }
}

} // namespace
