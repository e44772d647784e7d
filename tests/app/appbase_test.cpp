// The handlers that answer from the program alone (params, test, version, defaults), the log style and
// the status files.
#include "app/paramrecord.h"
#include "app/statusfiles.h"
#include "apptestsupport.h"
#include "platform/win32/win32time.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>

#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeText(const QString &path, const QByteArray &text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

TEST(StatusFilesTest, EndOfCommandFilesAndTheirBytes) {
    QTemporaryDir tmp;
    // A Unicode folder that does not exist yet is created with its parents.
    const QString folder = tmp.path() + QString::fromUtf8("/Schülerdaten/日本");
    // The time comes from the program's one clock.
    ASSERT_TRUE(win32::SetTestClock({2024, 3, 0, 5, 7, 8, 9, 0}));
    TestApp app;
    app.writeStatusFiles(0, folder, "ignored");
    EXPECT_EQ("2024/03/05 07:08:09\tSucceeded\tSucceeded\r\n", readAll(folder + "/Data ExtractorStatus.tmp"));
    EXPECT_EQ("finished\r\n", readAll(folder + "/finished_bridge.tmp"));

    app.writeStatusFiles(1, folder, "Failed on extraction.");
    EXPECT_EQ("2024/03/05 07:08:09\tFailed\tFailed on extraction.\r\n",
              readAll(folder + "/Data ExtractorStatus.tmp"));
    win32::ClearTestClock();

    // No folder, no files.
    QTemporaryDir empty;
    QDir::setCurrent(empty.path());
    app.writeStatusFiles(0, "", "");
    EXPECT_TRUE(QDir(empty.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// A status file is one line of three fields, whatever the message holds.
TEST(StatusFilesTest, TabsAndLineBreaksInTheMessageBecomeBlanks) {
    QTemporaryDir tmp;
    struct Case {
        QString message;
        QByteArray line;
    };
    const Case cases[] = {
        {"key\tvalue", "2024/03/05 07:08:09\tFailed\tkey value\r\n"},
        {"one\r\ntwo\nthree\rfour", "2024/03/05 07:08:09\tFailed\tone  two three four\r\n"},
        {"\t\n", "2024/03/05 07:08:09\tFailed\t  \r\n"},
    };
    ASSERT_TRUE(win32::SetTestClock({2024, 3, 0, 5, 7, 8, 9, 0}));
    TestApp app;
    for (const Case &c : cases) {
        EXPECT_TRUE(app.writeStatusFiles(1, tmp.path(), c.message));
        EXPECT_EQ(c.line, readAll(tmp.path() + "/Data ExtractorStatus.tmp")) << c.message.toStdString();
    }
    win32::ClearTestClock();
}

// A status file is Windows-1252 text by the program's one table of it, the one that holds a folder's
// name in every file the program writes: a letter followed by a combining accent is the one letter
// that table composes them into, where a codec that maps one character at a time (Qt's) writes the
// letter and a "?" for the accent.
TEST(StatusFilesTest, TheTextIsWrittenByTheProgramsOneWindows1252Table) {
    QTemporaryDir tmp;
    struct Case {
        QString text;
        QByteArray line;
    };
    const Case cases[] = {
        {QString::fromUtf16(u"/srv/cafe\u0301"), "/srv/caf\xE9\r\n"},
        {QString::fromUtf16(u"/srv/\u0160kola-\u20AC \u017D\u0153\u2013\u2026"),
         "/srv/\x8Akola-\x80 \x8E\x9C\x96\x85\r\n"},
        {QString::fromUtf16(u"/srv/\u0448\u043A\u043E\u043B\u0430"), "/srv/?????\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ASSERT_TRUE(writeStatusFile(tmp.path(), "BridgeStatus.tmp", c.text));
        EXPECT_EQ(readAll(tmp.path() + "/BridgeStatus.tmp"), c.line);
    }
    // The combining accent is what tells the program's table from Qt's codec.
    QTextCodec *codec = QTextCodec::codecForName("Windows-1252");
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(codec->fromUnicode(cases[0].text) + "\r\n", QByteArray("/srv/cafe?\r\n"));
}

// The two end-of-command files are in place together or not at all, and a command whose files
// cannot be written ends with an "error" line and exit code 1.
TEST(StatusFilesTest, AFileThatCannotBeWrittenLeavesNeither) {
    struct Case {
        const char *blocked; // made a folder, so that no file of this name can be put in place
        int code;
    };
    const Case cases[] = {
        {"Data ExtractorStatus.tmp", 0},
        {"finished_bridge.tmp", 0},
        {"finished_bridge.tmp", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.blocked);
        QTemporaryDir tmp;
        ASSERT_TRUE(QDir().mkpath(tmp.path() + "/" + c.blocked + "/inside"));
        TestApp app;
        Recorder rec(&app);
        EXPECT_EQ(1, app.finishApp(c.code, tmp.path(), "Failed on extraction."));
        EXPECT_EQ(QStringList{"error\tStatus File Error\tCould not write the status file: " + tmp.path() +
                              "/" + c.blocked},
                  rec.host());
        // Nothing but the blocking folder is left: neither file, nor a temporary one.
        EXPECT_EQ(QStringList{c.blocked},
                  QDir(tmp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden));
    }
}

TEST(StatusFilesTest, SucceededIsFoundInAnyCase) {
    QTemporaryDir tmp;
    struct Case {
        const char *content;
        bool succeeded;
    };
    const Case cases[] = {{"2020/01/01 10:00:00\tSucceeded\r\n", true},
                          {"all SUCCEEDED here", true},
                          {"succeeded", true},
                          {"2020/01/01 10:00:00\tExtract Running\r\n", false},
                          {"", false}};
    for (const Case &c : cases) {
        writeText(tmp.path() + "/BridgeStatus.tmp", c.content);
        EXPECT_EQ(c.succeeded, statusFileSucceeded(tmp.path(), "BridgeStatus.tmp")) << c.content;
    }
    EXPECT_FALSE(statusFileSucceeded(tmp.path(), "absent.tmp"));
    EXPECT_TRUE(removeStatusFile(tmp.path(), "BridgeStatus.tmp"));
    EXPECT_FALSE(removeStatusFile(tmp.path(), "BridgeStatus.tmp"));
}

// A status file is read up to 64 KB: one that is longer is not read on (a huge sparse file would take
// all memory) and counts as unreadable, whatever it holds.
TEST(StatusFilesTest, AFileLongerThanAnyStatusFileIsNotRead) {
    QTemporaryDir tmp;
    const int limit = 64 * 1024;
    struct Case {
        qint64 size; // the file: blanks, then "Succeeded" as its last bytes
        bool succeeded;
        bool unreadable;
    };
    const Case cases[] = {
        {limit, true, false}, {limit + 1, false, true}, {3LL * 1024 * 1024 * 1024, false, true}};
    const QString path = tmp.path() + "/BridgeStatus.tmp";
    const QByteArray word = "Succeeded";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Sparse up to the word, so that the largest case costs no disk.
        ASSERT_TRUE(file.resize(c.size - word.size()));
        ASSERT_TRUE(file.seek(c.size - word.size()));
        ASSERT_EQ(word.size(), file.write(word));
        file.close();
        bool unreadable = false;
        EXPECT_EQ(c.succeeded, statusFileSucceeded(tmp.path(), "BridgeStatus.tmp", &unreadable));
        EXPECT_EQ(c.unreadable, unreadable);
    }
}

TEST(ParamsTest, GroupAndKeyRequests) {
    struct Case {
        QMap<QString, QString> values;
        int result;
        QString message;
        QStringList host;
    };
    const Case cases[] = {
        {{{"group", "nope"}},
         1,
         "No parameters for this group",
         {"warning\tgroup\tNo parameters for this group", "start_progress\t0", "end_progress"}},
        {{{"paramkey", "nope"}},
         1,
         "nope does not exist in this Application.",
         {"warning\tparamkey\tnope does not exist in this Application.", "start_progress\t0",
          "end_progress"}},
        // The group's dependency "connection" is checked first.
        {{{"paramkey", "district"}},
         1,
         "Requirements for group were not met, ie missing/incorrect parameters.",
         {"missing\tdsn\tODBC DSN missing or blank.", "missing\tuser\tUsername missing or blank.",
          "missing\tpwdencode\tPassword missing or blank.", "missing\tdsn\tODBC DSN missing or blank.",
          "missing\tuser\tUsername missing or blank.", "missing\tpwdencode\tPassword missing or blank.",
          "warning\tconnection\tRequired parameter missing.", "start_progress\t0", "end_progress"}},
        {{{"paramkey", "school"}, {"dsn", "d"}, {"user", "u"}, {"pwd", "p"}},
         1,
         "Required params missing.",
         {"missing\tdistrict\tDistrict missing or blank.", "warning\tparams\tRequired params missing.",
          "start_progress\t0", "end_progress"}},
        {{{"paramkey", "dsnlabel"}, {"dsn", "d"}, {"user", "u"}, {"pwd", "p"}},
         1,
         "No parameter return set for type: label",
         {"clear", "start_progress\t0",
          "error\tNo Parameter Return Type Set\tNo parameter return set for type: label", "end_progress"}},
        // Validate mode 0 does the real checks, then answers with samples and no progress lines.
        {{{"paramkey", "district"}, {"dsn", "d"}, {"user", "u"}, {"pwdencode", "41"}, {"validate", "0"}},
         0,
         "",
         {"missing\tpwdencode\tPassword missing or blank.", "clear",
          "district_list\tdistrict\t1\tFirst District (1)\t",
          "district_list\tdistrict\t2\tSecond District (2)\t",
          "district_list\tdistrict\t3\tThird District (3)\t"}},
    };
    for (const Case &c : cases) {
        TestApp app;
        Recorder rec(&app);
        for (auto it = c.values.begin(); it != c.values.end(); ++it)
            app.paramValue(it.key()) = it.value();
        QString message;
        int n = 0;
        int result = app.validateNumber(&n) ? app.resultParams(n, message) : app.commandParams(message);
        EXPECT_EQ(c.result, result) << c.host.join("|").toStdString();
        EXPECT_EQ(c.message, message);
        EXPECT_EQ(c.host, rec.host());
    }
}

TEST(ParamsTest, ValidateAnswersByNumber) {
    struct Case {
        int n;
        QString paramkey;
        QStringList host;
    };
    const Case cases[] = {
        {1, "", {"start_progress\t0", "end_progress"}},
        {2, "", {}},
        {3, "x", {"start_progress\t0"}},
        {4, "", {"warning\tgroup\tNo parameters for this group", "start_progress\t0", "end_progress"}},
        {4, "x", {"warning\tparamkey\tx does not exist in this App.", "start_progress\t0", "end_progress"}},
        {1,
         "x",
         {"warning\tconnection\tRequired parameter missing.", "missing\tdsn\tDSN missing or blank.",
          "start_progress\t0", "end_progress"}},
        {7, "x", {"start_progress\t0", "end_progress"}},
    };
    for (const Case &c : cases) {
        TestApp app;
        Recorder rec(&app);
        app.paramValue("paramkey") = c.paramkey;
        QString message;
        EXPECT_EQ(c.n, app.resultParams(c.n, message));
        EXPECT_EQ(c.host, rec.host()) << c.n;
    }
}

TEST(ParamsTest, DateValuesNeedTwoOrThreeEntries) {
    TestApp app;
    Recorder rec(&app);
    ParamRecord record("d", "Date", "global", "date", "", "");
    EXPECT_EQ(0, app.writeDateValues(&record));
    record.valueEntries = QStringList{"2020-01-01"};
    EXPECT_EQ(1, app.writeDateValues(&record));
    EXPECT_EQ(
        QStringList{
            "error\tDate Settings Incorrect\tIncorrect application settings for this date parameter: d"},
        rec.host());
    EXPECT_EQ(1, app.loadDistrictList("district"));
    EXPECT_EQ("warning\tNot defined\tTried to call undefined method: district", rec.host().last());
}

TEST(TestCommandTest, RequirementsThenConnectionTest) {
    TestApp app;
    Recorder rec(&app);
    QString message;
    EXPECT_EQ(1, app.commandTest("connection", message));
    EXPECT_EQ("Parameter not valid.", message);
    EXPECT_EQ("test\tconnection\tfail\tParameter not valid.", rec.host().at(rec.host().size() - 2));

    TestApp thrower;
    Recorder rec2(&thrower);
    thrower.onTest = [](QString, QString &) -> int { throw 1; };
    EXPECT_EQ(1, thrower.commandTest("global", message));
    EXPECT_EQ(
        (QStringList{
            "start_progress\t0",
            "error\tData Extractor Problem\tData Extractor threw an uncaught exception, please contact Quillspan Software Support to fix this issue.",
            "end_progress"}),
        rec2.host());
}

namespace {

// Records the school elements that "defaults" hands over.
struct DefaultsApp : TestApp {
    void loadSchoolConf(QDomElement element) override { schools.append(element.attribute("SchoolNumber")); }
    QStringList schools;
};

const QByteArray kTwoSchools = "<?xml version=\"1.0\"?>\n<RKSchoolConfFile>\n"
                               "  <RKSchoolConf SchoolNumber=\"12\"/>\n"
                               "  <Group><RKSchoolConf SchoolNumber=\"34\"/></Group>\n"
                               "</RKSchoolConfFile>\n";

} // namespace

TEST(DefaultsTest, SearchUnderTheApplicationDataFolder) {
    struct Case {
        const char *name;
        QStringList files; // relative to the application-data folder; "dir/" makes a folder
        int result;
        QStringList schools;
    };
    const Case cases[] = {
        {"found at once", {"Rookwarden/TVK/RKConfig.xml"}, 0, {"12", "34"}},
        {"found in a sibling", {"Rookwarden/A/", "Rookwarden/B/RKConfig.xml"}, 0, {"12", "34"}},
        // The search never climbs back out through "..": a file beside the product folder is not taken.
        {"not above the product folder", {"RKConfig.xml", "Rookwarden/A/"}, 1, {}},
        {"no product folder", {}, 1, {}},
    };
    for (const Case &c : cases) {
        QTemporaryDir tmp;
        qputenv("XDG_CONFIG_HOME", tmp.path().toUtf8());
        for (const QString &f : c.files) {
            if (f.endsWith("/"))
                QDir().mkpath(tmp.path() + "/" + f);
            else
                writeText(tmp.path() + "/" + f, kTwoSchools);
        }
        DefaultsApp app;
        Recorder rec(&app);
        EXPECT_EQ(c.result, app.commandDefaults()) << c.name;
        EXPECT_EQ(c.schools, app.schools) << c.name;
        if (c.result == 0)
            EXPECT_EQ((QStringList{"start_progress\t2", "end_progress"}), rec.host()) << c.name;
        else
            EXPECT_EQ((QStringList{"start_progress\t0", "end_progress"}), rec.host()) << c.name;
    }
    qunsetenv("XDG_CONFIG_HOME");
}

TEST(DefaultsTest, GivenFile) {
    QTemporaryDir tmp;
    struct Case {
        const char *name;
        QByteArray content; // empty: no file
        int result;
        int schools;
        QString log;
    };
    const Case cases[] = {
        {"two schools", kTwoSchools, 0, 2, ""},
        {"no school", "<RKSchoolConfFile/>", 0, 0, ""},
        {"missing", "", 1, 0, "log\t4\tCould not open: "},
        {"lower-case root", "<rkschoolconffile/>", 1, 0,
         "log\t8\tThe file is not a valid RKConfig.xml file.  May be empty."},
        {"not XML", "<RKSchoolConfFile>", 1, 0, "log\t8\tXML parse error at line "},
    };
    int i = 0;
    for (const Case &c : cases) {
        const QString path = tmp.path() + "/case" + QString::number(i++) + ".xml";
        if (!c.content.isEmpty())
            writeText(path, c.content);
        DefaultsApp app;
        Recorder rec(&app);
        app.paramValue("path") = path;
        EXPECT_EQ(c.result, app.commandDefaults()) << c.name;
        EXPECT_EQ(c.schools, app.schools.size()) << c.name;
        if (!c.log.isEmpty()) {
            bool seen = false;
            for (const QString &line : rec.texts)
                seen = seen || line.startsWith(c.log);
            EXPECT_TRUE(seen) << c.name;
        }
    }
}
