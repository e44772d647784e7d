// The parameter registry, the requirement checks, the masking of secrets and the command dispatch of
// the application object.
#include "app/apptaskbase.h"
#include "app/logmanager.h"
#include "app/paramrecord.h"
#include "app/runfilenames.h"
#include "app/statusfiles.h"
#include "apptestsupport.h"
#include "platform/win32/win32time.h"
#include "support/streamcapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <stdexcept>

TEST(RegistryTest, StandardParametersInRegistrationOrder) {
    TestApp app(false);
    // Whole lists are compared, so the order of registration counts as well as the names: a
    // parameter added or moved in the registry needs the same change here.
    EXPECT_EQ((QStringList{"all", "att", "demo", "help"}), app.switchNames());
    EXPECT_EQ((QStringList{"group", "paramkey", "path", "logpath", "log", "validate", "inactivedate", "year",
                           "teacher"}),
              app.optionNames());
    ASSERT_NE(nullptr, app.groupParams("global"));
    // Equals the 4 switches plus the 9 options listed above, so a new global parameter changes
    // this count as well as one of the lists.
    EXPECT_EQ(13, app.groupParams("global")->size());
    EXPECT_EQ("folder", app.paramRecordByKey("path")->type);
    EXPECT_EQ("RDE Folder", app.paramRecordByKey("path")->paramname);
    // "year" is registered before "district", so it only needs "school".
    EXPECT_EQ((QStringList{"", "school"}), app.paramRecordByKey("year")->dependencyKeys.keys());
    EXPECT_EQ("TVK", app.paramValues().value("appShortName_"));
    // The shape of __DATE__ followed by __TIME__, as in "Mar  5 2024 07:08:09": the day is padded
    // with a blank, not a zero, hence the blank in the first character class of the day.
    EXPECT_TRUE(app.paramValues()
                    .value("appBuildDate_")
                    .contains(QRegExp("^[A-Z][a-z]{2} [ 0-9]\\d \\d{4} \\d\\d:\\d\\d:\\d\\d$")));
}

TEST(RegistryTest, RegistrationRules) {
    TestApp app(false);
    Recorder rec(&app);
    // A password key with "encode" also declares the key it is decoded into, which has no record.
    app.addParam("connection", "pwdencode", "Password", "password", "", "");
    EXPECT_TRUE(app.optionNames().endsWith("pwd"));
    EXPECT_TRUE(app.optionNames().contains("pwdencode"));
    EXPECT_EQ(nullptr, app.paramRecordByKey("pwd"));
    // The two lookups differ: paramRecordByKey wants the exact key and gives null for "pwd", while
    // paramRecord falls back to the record whose value is decoded into it.
    EXPECT_EQ("pwdencode", app.paramRecord("pwd")->paramkey);
    EXPECT_EQ("pwdencode", app.paramRecord("pwdencode")->paramkey);

    app.addParam("connection", "secret", "Secret", "password", "", "");
    // The recorder has listened since before "pwdencode" was added, so a count of one also shows
    // that a password key with "encode" logs nothing at this level.
    EXPECT_EQ(1, rec.logs(4).size());

    ParamRecord *flag = app.addParam("school", "f", "Sixteen chars xx", "flag", "", "");
    // Names are cut to 15 characters: the 16 of "Sixteen chars xx" lose their last "x". The log
    // entry below still quotes the full name.
    EXPECT_EQ("Sixteen chars x", flag->paramname);
    EXPECT_EQ(QStringList{"Parameter: f has a paramname that is too long: Sixteen chars xx"}, rec.logs(3));

    // Twice in one group: one record with the newer texts and the first default, the key listed twice.
    app.addParam("school", "k", "Old", "edit", "old help", "first");
    ParamRecord *again = app.addParam("school", "k", "New", "flagtext", "new help", "second");
    EXPECT_EQ("New", again->paramname);
    EXPECT_EQ("flagtext", again->type);
    EXPECT_EQ("first", again->defaultValue);
    EXPECT_EQ(2, app.optionNames().count("k"));
    // Counts the pointer itself, so registering a key again must update the existing record and
    // not append it to the group a second time.
    EXPECT_EQ(1, app.groupParams("school")->count(again));

    // A group that does not exist gets no record, yet the key is declared.
    EXPECT_EQ(nullptr, app.addParam("nogroup", "lost", "Lost", "edit", "", ""));
    EXPECT_TRUE(app.optionNames().contains("lost"));
    // Looks for the entry instead of comparing the list, because the overlong name above has
    // already logged at this level.
    EXPECT_TRUE(rec.logs(3).contains(
        "Tried to set a parameter for a non-existant group, please contact Quillspan Support."));
}

TEST(RegistryTest, SchoolNeedsDistrictOnceDistrictIsDeclared) {
    // Without the false argument the connection and school parameters are declared too. That is
    // what gives "school" a district to depend on; the groups themselves exist in both forms.
    TestApp app;
    EXPECT_EQ((QStringList{"", "district"}), app.paramRecordByKey("school")->dependencyKeys.keys());
    EXPECT_EQ(QStringList{""}, app.paramRecordByKey("district")->dependencyKeys.keys());
}

TEST(RequirementsTest, FailedAlternativesReportEveryMissingKeyThenWarn) {
    TestApp app;
    Recorder rec(&app);
    // Writes through the returned reference and so bypasses the command line: no decoding takes
    // place, and only what is set here is present.
    app.paramValue("dsn") = "d";
    // The group accepts dsn, user and either "pwd" or "pwdencode". With only dsn set both
    // alternatives fail, each reporting its own two gaps, which is why the same pair of lines
    // comes twice before the single warning.
    EXPECT_EQ(1, app.checkRequirements("connection"));
    // "pwd" is reported under the record it is decoded from.
    EXPECT_EQ((QStringList{"missing\tuser\tUsername missing or blank.",
                           "missing\tpwdencode\tPassword missing or blank.",
                           "missing\tuser\tUsername missing or blank.",
                           "missing\tpwdencode\tPassword missing or blank.",
                           "warning\tconnection\tRequired parameter missing."}),
              rec.host());
}

TEST(RequirementsTest, DependenciesComeFirstAndAnyAlternativeSuffices) {
    struct Case {
        QMap<QString, QString> values;
        int result;
        QStringList host;
    };
    // First case: school and district are set, but the connection that school depends on is not,
    // so the check stops there and the warning names "connection". Second case: "pwdencode" is set
    // directly and never decoded, so the alternative with "pwd" fails and reports once, the one
    // with "pwdencode" holds, and the check goes on to find the district missing. Third case: the
    // first alternative holds at once, so nothing is reported at all.
    const Case cases[] = {
        {{{"school", "1"}, {"district", "2"}},
         1,
         {"missing\tdsn\tODBC DSN missing or blank.", "missing\tuser\tUsername missing or blank.",
          "missing\tpwdencode\tPassword missing or blank.", "missing\tdsn\tODBC DSN missing or blank.",
          "missing\tuser\tUsername missing or blank.", "missing\tpwdencode\tPassword missing or blank.",
          "warning\tconnection\tRequired parameter missing."}},
        {{{"dsn", "d"}, {"user", "u"}, {"pwdencode", "41"}, {"school", "1"}},
         1,
         {"missing\tpwdencode\tPassword missing or blank.", "missing\tdistrict\tDistrict missing or blank.",
          "warning\tschool\tRequired parameter missing."}},
        {{{"dsn", "d"}, {"user", "u"}, {"pwd", "p"}, {"school", "1"}, {"district", "2"}}, 0, {}},
    };
    for (const Case &c : cases) {
        // A new application and recorder for each case, since parameter values and recorded lines
        // would otherwise carry over into the next one.
        TestApp app;
        Recorder rec(&app);
        for (auto it = c.values.begin(); it != c.values.end(); ++it)
            app.paramValue(it.key()) = it.value();
        EXPECT_EQ(c.result, app.checkRequirements("school"));
        EXPECT_EQ(c.host, rec.host());
    }
    TestApp app;
    // A group without requirements and an empty key both count as satisfied; 0 means passed and 1
    // failed.
    EXPECT_EQ(0, app.checkRequirements("nothing registered"));
    EXPECT_EQ(0, app.checkParam(""));
}

TEST(MaskingTest, PasswordValuesNeverReachTheLoggableArguments) {
    TestApp app;
    struct Case {
        QStringList args;
        QStringList masked;
        QStringList secrets;
    };
    // An encoded password yields two secrets, the text as given and its decoded form, because
    // either one discloses it: "41" also hides "A". In the last case "70" decodes to "p", so the
    // path "p" is masked while "up" stays. After a bare "--pwd", a declared option such as
    // "--user=u" or the terminator "--" is not taken for its value, and "pwd" as the value of
    // another option starts no masking.
    const Case cases[] = {
        {{"prog", "run", "--pwdencode=736563726574"},
         {"prog", "run", "--pwdencode=****"},
         {"736563726574", "secret"}},
        {{"prog", "run", "--pwd", "plain", "--user=u"},
         {"prog", "run", "--pwd", "****", "--user=u"},
         {"plain"}},
        {{"prog", "run", "--pwd", "--user=u"}, {"prog", "run", "--pwd", "--user=u"}, {}},
        {{"prog", "run", "--pwd=--x"}, {"prog", "run", "--pwd=****"}, {"--x"}},
        {{"prog", "--pwdencode", "41", "run"}, {"prog", "--pwdencode", "****", "run"}, {"41", "A"}},
        {{"prog", "run", "--dsn=pwd", "--"}, {"prog", "run", "--dsn=pwd", "--"}, {}},
        // An argument the parser rejects for its dash may still be the value that was meant.
        {{"prog", "run", "--pwd", "--Sup3rSecret"}, {"prog", "run", "--pwd", "****"}, {"--Sup3rSecret"}},
        {{"prog", "run", "--pwd", "-Qwerty"}, {"prog", "run", "--pwd", "****"}, {"-Qwerty"}},
        {{"prog", "run", "--pwd", "--"}, {"prog", "run", "--pwd", "--"}, {}},
        // The secret given again, as a whole argument or after "=", is hidden there too; as part of
        // another word it stays.
        {{"prog", "run", "--pwd=abc", "abc", "--user=abc", "--dsn=abcd"},
         {"prog", "run", "--pwd=****", "****", "--user=****", "--dsn=abcd"},
         {"abc"}},
        {{"prog", "run", "--pwdencode=70", "--path=p", "--user=up"},
         {"prog", "run", "--pwdencode=****", "--path=****", "--user=up"},
         {"70", "p"}},
    };
    for (const Case &c : cases) {
        QStringList secrets;
        EXPECT_EQ(c.masked, app.maskedArguments(c.args, &secrets)) << c.args.join(" ").toStdString();
        // The order matters as well: the encoded text comes first, then what it decodes to.
        EXPECT_EQ(c.secrets, secrets) << c.args.join(" ").toStdString();
    }
}

// The message channel masks a secret only where it stands as a value: a whole field or the value
// after "="; the words of a message stay whole, even where they contain the secret or are it.
TEST(MaskingTest, TheMessageChannelMasksValuesNotWords) {
    testApplication();
    TestApp app;
    // Each secret is awkward in its own way: "p" is a letter inside other words, "option" is an
    // ordinary word of the messages, and "se;cr" contains a character that also separates fields.
    AppBase::setSecretTexts({"p", "option", "se;cr"});
    struct Case {
        const char *text;
        const char *shown;
    };
    // In "key=pp key=option" the first value merely contains the secret "p" and stays, while the
    // second equals a secret and is masked. In "a=se;cr;b" the secret has to be matched whole:
    // splitting at ";" first would leave "se" and "cr" visible.
    const Case cases[] = {
        {"Unknown option --bogus", "Unknown option --bogus"},
        {"Lacking required option", "Lacking required option"},
        {"p", "****"},
        {"key=p; other=p, last=p", "key=****; other=****, last=****"},
        {"key=pp key=option", "key=pp key=****"},
        {"a=se;cr;b", "a=****;b"},
    };
    for (const Case &c : cases) {
        StreamCapture capture;
        AppBase::qMessageOutput(QtWarningMsg, QMessageLogContext(), c.text);
        const std::string out = capture.out();
        // The prefix and the line break pin both ends of the message, so a mask with remains of
        // the secret beside it does not match; other output around the line is allowed.
        EXPECT_NE(out.find(std::string("warning\toptions\t") + c.shown + "\n"), std::string::npos)
            << c.text << "\n"
            << out;
    }
    // The secret texts are static and outlive the application object, so they are cleared for the
    // tests that follow. The checks in the loop are EXPECTs, which lets control get here even
    // after a failure.
    AppBase::setSecretTexts({});
}

TEST(CommandLineTest, ValuesAreNormalisedAndDecoded) {
    testApplication();
    QTemporaryDir tmp;
    TestApp app;
    Recorder rec(&app);
    // On Windows a quoted folder ending in a backslash reaches the program with a stray quote at
    // its end; the trailing quote here has to become the closing slash of the folder.
    EXPECT_EQ(0, app.run({"version", "--path=" + tmp.path() + "/out\"", "--pwdencode", "736563726574",
                          "--validate=0"}));
    EXPECT_EQ(tmp.path() + "/out/", app.paramValue("path"));
    EXPECT_EQ("secret", app.paramValue("pwd"));
    EXPECT_TRUE(rec.logs(4).isEmpty());

    // A malformed encoded value is decoded as far as it goes, with a warning that does not show it.
    TestApp bad;
    Recorder badRec(&bad);
    EXPECT_EQ(0, bad.run({"version", "--pwdencode=4z4"}));
    EXPECT_EQ("C", bad.paramValue("pwd"));
    // An ASSERT, because the two lines below call first(), which must not be done on an empty
    // list.
    ASSERT_EQ(1, badRec.logs(4).size());
    EXPECT_FALSE(badRec.logs(4).first().contains("4z4"));
    EXPECT_TRUE(badRec.logs(4).first().contains("pwdencode"));
}

TEST(CommandLineTest, ExtractionFlagsFollowTheSwitches) {
    struct Case {
        QStringList switches;
        int flags;
    };
    // The flags are not a plain union of the switches: "--demo" gives 1 and "--att" gives 2, but
    // both together give 0, not 3. No switch at all means the same as "--all", -1.
    const Case cases[] = {
        {{}, -1}, {{"--all"}, -1}, {{"--demo"}, 1}, {{"--att"}, 2}, {{"--demo", "--att"}, 0}};
    for (const Case &c : cases) {
        struct FlagApp : TestApp {
            int runExtract(int flags) override {
                seen = flags;
                return 0;
            }
            // A value none of the cases expects, so a run that never reaches runExtract fails the
            // comparison.
            int seen = 99;
        } app;
        QTemporaryDir tmp;
        // Complete connection, school and district values, so that the requirement checks pass and
        // the run gets as far as the overridden runExtract.
        QStringList args{"run",     "--path=" + tmp.path(), "--dsn=d",      "--user=u",
                         "--pwd=p", "--school=1",           "--district=2", "--log=off"};
        EXPECT_EQ(0, app.run(args + c.switches));
        EXPECT_EQ(c.flags, app.seen) << c.switches.join(" ").toStdString();
    }
}

// An exception escaping a handler ends the command as a failure with its status files.
TEST(DispatchTest, EscapingExceptionBecomesAppProblem) {
    testApplication();
    // One handler throws a std::exception, whose text must be reported, the other an int, which
    // only a catch-all can stop and which has no text to show.
    struct ThrowingApp : TestApp {
        int commandVersion() override { throw std::runtime_error("disk on fire"); }
        int commandTest(QString, QString &) override { throw 42; }
    };
    struct Case {
        QString command;
        QString error;
        QString status;
    };
    const Case cases[] = {
        {"version", "error\tApp Problem\tdisk on fire", "Failed\tFailed retrieving version."},
        {"test", "error\tApp Problem\tThe command ended with an exception of unknown type.",
         "Failed\tFailed testing parameters."},
    };
    for (const Case &c : cases) {
        QTemporaryDir tmp;
        ThrowingApp app;
        Recorder rec(&app);
        EXPECT_EQ(1, app.run({c.command, "--path=" + tmp.path(), "--group=global"}));
        EXPECT_TRUE(rec.host().contains(c.error)) << rec.host().join("\n").toStdString();
        QFile status(tmp.path() + "/Data ExtractorStatus.tmp");
        ASSERT_TRUE(status.open(QIODevice::ReadOnly));
        // Only the end of the file is compared, from a tab onwards, so the time before it does not
        // matter. The file is opened without text translation, so "\r\n" is checked byte for byte.
        EXPECT_TRUE(status.readAll().endsWith(("\t" + c.status + "\r\n").toUtf8()));
        EXPECT_TRUE(QFile::exists(tmp.path() + "/finished_bridge.tmp"));
    }
}

// No command's handler finds the end-of-command files of the command before: a command that dies in
// its handler leaves none.
TEST(DispatchTest, EveryCommandRemovesStaleStatusFilesBeforeItsHandler) {
    testApplication();
    struct SpyApp : TestApp {
        // Takes note of the stale files at the moment a handler is entered. Looking after run()
        // would prove nothing, since the command may have written new files of the same names by
        // then.
        int see() {
            for (const char *name : {"finished_bridge.tmp", "Data ExtractorStatus.tmp"})
                if (QFile::exists(folder + "/" + QString(name)))
                    left.append(name);
            ++handlers;
            return 1;
        }
        int commandParams(QString &) override { return see(); }
        int commandDefaults() override { return see(); }
        int commandTest(QString, QString &) override { return see(); }
        int commandVersion() override { return see(); }
        int resultVersion(int) override { return see(); }
        QString folder;
        QStringList left;
        int handlers = 0;
    };
    const QStringList commands[] = {
        {"params", "--group=global"}, {"defaults", "--path={dir}/RKConfig.xml"},
        {"test", "--group=global"},   {"version"},
        {"version", "--validate=5"},
    };
    for (QStringList args : commands) {
        SCOPED_TRACE(args.join(" ").toStdString());
        QTemporaryDir tmp;
        for (const char *name : {"finished_bridge.tmp", "Data ExtractorStatus.tmp"})
            writeStatusFile(tmp.path(), name, "2020/01/01 00:00:00\tSucceeded\tSucceeded");
        args.replaceInStrings("{dir}", tmp.path());
        // Runs after "{dir}" is filled in and leaves "defaults" alone, whose path names a file
        // inside the folder; the other commands get the folder itself.
        if (!args.join(" ").contains("--path="))
            args.append("--path=" + tmp.path());
        SpyApp app;
        app.folder = tmp.path();
        app.run(args);
        // Keeps the next check meaningful: if no handler ran, the list of files left would be
        // empty too.
        EXPECT_EQ(1, app.handlers);
        EXPECT_TRUE(app.left.isEmpty()) << app.left.join(",").toStdString();
    }
}

// A run that dies must not leave the previous command's result behind.
TEST(DispatchTest, RunRemovesStaleStatusFilesBeforeItsHandler) {
    QTemporaryDir tmp;
    const QStringList stale{"finished.tmp", "finished_bridge.tmp", "Data ExtractorStatus.tmp"};
    for (const QString &name : stale)
        writeStatusFile(tmp.path(), name, "old");
    writeStatusFile(tmp.path(), "BridgeStatus.tmp", "2020/01/01 00:00:00\tSucceeded");
    struct SpyApp : TestApp {
        int runExtract(int) override {
            for (const char *name : {"finished.tmp", "finished_bridge.tmp", "Data ExtractorStatus.tmp"})
                if (QFile::exists(folder + "/" + QString(name)))
                    left.append(name);
            logSchema = paramValue("logSchema");
            return 1;
        }
        QString folder;
        QStringList left;
        QString logSchema;
    } app;
    // Must be set before run(): with an empty folder the handler would look in the wrong place and
    // find nothing left.
    app.folder = tmp.path();
    // The fields follow the Windows SYSTEMTIME order, in which the third is the day of the week:
    // 2024, 3, 0, 5 is 5 March, giving the "2024/03/05 07:08:09" expected below.
    ASSERT_TRUE(win32::SetTestClock({2024, 3, 0, 5, 7, 8, 9, 0}));
    EXPECT_EQ(1, app.run({"run", "--path=" + tmp.path(), "--dsn=d", "--user=u", "--pwd=p", "--school=1",
                          "--district=2", "--log=off"}));
    // The test clock is not tied to the application object, so it has to be cleared or later tests
    // would keep the fixed time.
    win32::ClearTestClock();
    EXPECT_TRUE(app.left.isEmpty()) << app.left.join(",").toStdString();
    EXPECT_EQ("false", app.logSchema);
    QFile running(tmp.path() + "/BridgeStatus.tmp");
    ASSERT_TRUE(running.open(QIODevice::ReadOnly));
    // The whole content is compared, so the old line must be replaced and not appended to. The
    // text also has to survive the handler's return value of 1.
    EXPECT_EQ("2024/03/05 07:08:09\tExtract Running\r\n", running.readAll());
}

// Every reason for which a run refuses a folder comes from the one check it asks, the worker's, counted
// with the names of the run's files that the command's values give (the log's with the school value):
// the run is refused in its words, and every other command answers, writes nothing for the folder and
// logs the same words.
TEST(DispatchTest, TheWorkersCheckOfTheFolderKeepsEveryCommandOutOfAFolderARunRefuses) {
    testApplication();
    // Refuses by the folder's ending and puts the log file's name into the reason, so the text
    // compared later also reveals which names the check was given.
    struct CheckingWorker : AppTaskBase {
        QString CheckRDEFolder(const QString &folder, const RunFileNames &names) override {
            return folder.endsWith("/refused") ? "Refused by the check: " + folder + " for " + names.logFile
                                               : QString();
        }
    };
    // The factory is static and serves every application created from here on, so it is reset at
    // the end of the test.
    ZEPConfig::setEngineFactory([]() -> AppTaskBase * { return new CheckingWorker(); });
    const QStringList connection = {"--dsn=d", "--user=u", "--pwd=p", "--school=1", "--district=2"};
    const struct {
        QStringList args; // "{dir}" stands for the case's folder
        bool run;
    } commands[] = {
        {{"version", "--path={dir}/refused"}, false},
        {{"version", "--validate=0", "--path={dir}/refused"}, false},
        {{"params", "--group=global", "--path={dir}/refused"}, false},
        {QStringList{"test", "--group=connection", "--path={dir}/refused"} + connection, false},
        {{"defaults", "--path={dir}/refused/RKConfig.xml"}, false},
        {{"nosuch", "--path={dir}/refused"}, false},
        {QStringList{"run", "--path={dir}/refused", "--log=off"} + connection, true},
    };
    for (const auto &command : commands) {
        SCOPED_TRACE(command.args.join(" ").toStdString());
        QTemporaryDir tmp;
        const QString folder = tmp.path() + "/refused";
        // The log's name depends on the school: commands given "--school=1" must pass the name
        // made from "TVK-1", the others the one made from "TVK-" with an empty school.
        const QString reason =
            "Refused by the check: " + folder + " for " +
            LogManager::fileNameFor(command.args.contains("--school=1") ? "TVK-1" : "TVK-");
        TestApp app;
        Recorder rec(&app);
        // Works on a copy, because replaceInStrings changes the list in place and the table is
        // const.
        app.run(QStringList(command.args).replaceInStrings("{dir}", tmp.path()));
        if (command.run) {
            EXPECT_TRUE(rec.host().contains("error\tfile\t" + reason)) << rec.host().join("\n").toStdString();
        } else {
            EXPECT_TRUE(rec.logs(LogLevel::kInformational)
                            .contains("The folder's path is one a run refuses, so this command writes no "
                                      "status files there: " +
                                      folder + " (" + reason + ")"))
                << rec.host().join("\n").toStdString();
        }
        // The test itself never creates this folder, so its existence would mean that the command
        // had made it in order to write there.
        EXPECT_FALSE(QFileInfo::exists(folder));
    }
    ZEPConfig::setEngineFactory(nullptr);
}
