// The command-line parser: both option forms, the failures and their warnings, and the lone "--".
#include "libraries/core/optionparser.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

QStringList warnings;
// Set in death tests, whose child process can only tell its warning through standard error.
bool echoWarnings = false;

void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &text) {
    if (type == QtWarningMsg)
        warnings << text;
    if (echoWarnings)
        fprintf(stderr, "%s\n", qPrintable(text));
}

// The declarations of the worked examples: the command, the switch "all", the options "path" and
// "log" with an empty default text.
struct Parsed {
    bool ok = false;
    QString command;
    bool all = true;
    QString path;
    QString log;
    QStringList warnings;
};

Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "/opt/tvk/bin/tvkbridge");
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    Parsed p;
    OptionParser parser(static_cast<int>(args.size()), argv.data());
    parser.AddArgument("command", p.command);
    parser.AddSwitch("all", p.all);
    parser.AddLongOption("path", p.path, "");
    parser.AddLongOption("log", p.log, "");
    warnings.clear();
    QtMessageHandler old = qInstallMessageHandler(collectWarnings);
    p.ok = parser.Parse();
    qInstallMessageHandler(old);
    p.warnings = warnings;
    return p;
}

// nullopt: the target must be null (never assigned); a text: the target must hold it, not null.
void expectText(const QString &actual, const std::optional<const char *> &expected, const char *what) {
    if (!expected) {
        EXPECT_TRUE(actual.isNull()) << what << ": " << actual.toStdString();
    } else {
        EXPECT_FALSE(actual.isNull()) << what;
        EXPECT_EQ(actual.toStdString(), *expected) << what;
    }
}

struct Case {
    std::vector<std::string> args;
    bool ok;
    std::optional<const char *> command;
    bool all;
    std::optional<const char *> path;
    std::optional<const char *> log;
    const char *warning; // nullptr: none
};

TEST(OptionParser, ArgumentsAndOutcomes) {
    const auto none = std::nullopt;
    const Case cases[] = {
        {{"run", "--path=C:\\x", "--log=extract"}, true, "run", false, "C:\\x", "extract", nullptr},
        {{"--all", "run"}, true, "run", true, none, none, nullptr},
        {{"run", "--log", "--path=C:\\x"}, true, "run", false, "C:\\x", "", nullptr},
        {{"run", "--path", "/out"}, true, "run", false, "/out", none, nullptr},
        {{"run", "--path"}, true, "run", false, "", none, nullptr},
        {{"run", "--path", "--all"}, true, "run", true, "", none, nullptr},
        {{"--log", "run"}, false, none, false, none, "run", "Lacking required argument"},
        {{"run", "extra"}, false, "run", false, none, none, "Too many arguments --extra"},
        {{"run", "--colour=red"}, false, "run", false, none, none, "Unknown option --colour"},
        {{"run", "-v"}, false, "run", false, none, none, "Unknown option -v"},
        {{"run", "-vx"}, false, "run", false, none, none, "Unknown option -v"},
        {{"run", "-жx"}, false, "run", false, none, none, "Unknown option -ж"},
        {{}, false, none, false, none, none, "Lacking required argument"},
        // An unknown name fails even while an option waits for its value.
        {{"run", "--path", "--nope"}, false, "run", false, none, none, "Unknown option --nope"},
        // A switch written with "=": its value becomes a plain argument.
        {{"--all=run"}, true, "run", true, none, none, nullptr},
        {{"run", "--all=x"}, false, "run", true, none, none, "Too many arguments --x"},
        // "=" values beginning with a dash are read as options; a lone dash is a value.
        {{"run", "--path=-x"}, false, "run", false, none, none, "Unknown option -x"},
        {{"run", "--path=--y"}, false, "run", false, none, none, "Unknown option --y"},
        {{"run", "--path=-"}, true, "run", false, "-", none, nullptr},
        {{"run", "--path="}, true, "run", false, "", none, nullptr},
        {{"run", "--=x"}, false, "run", false, none, none, "Unknown option --"},
        // An empty argument is present.
        {{""}, true, "", false, none, none, nullptr},
        {{"run", "-"}, false, "run", false, none, none, "Too many arguments ---"},
        {{"run", "--Path=x"}, false, "run", false, none, none, "Unknown option --Path"},
        {{"run", "--path=a", "--path", "b"}, true, "run", false, "b", none, nullptr},
        {{"run", "--all", "--all"}, true, "run", true, none, none, nullptr},
        {{"run", "--path=a=b"}, true, "run", false, "a=b", none, nullptr},
        {{"run", "--path=Zürich"}, true, "run", false, "Zürich", none, nullptr},
    };
    for (const Case &c : cases) {
        std::string what;
        for (const std::string &a : c.args)
            what += "[" + a + "]";
        const Parsed p = parse(c.args);
        EXPECT_EQ(p.ok, c.ok) << what;
        expectText(p.command, c.command, (what + " command").c_str());
        EXPECT_EQ(p.all, c.all) << what;
        expectText(p.path, c.path, (what + " path").c_str());
        expectText(p.log, c.log, (what + " log").c_str());
        if (c.warning) {
            ASSERT_EQ(p.warnings.size(), 1) << what;
            EXPECT_EQ(p.warnings.at(0).toStdString(), c.warning) << what;
        } else {
            EXPECT_TRUE(p.warnings.isEmpty()) << what << ": " << p.warnings.join("|").toStdString();
        }
    }
}

// With the option "pwd" declared secret and its value known as a hidden text: a warning never quotes
// an argument that is, or may be, a secret, and quotes every other one as it stands.
TEST(OptionParser, WarningsNeverQuoteASecret) {
    struct SecretCase {
        std::vector<std::string> args;
        QStringList hidden;
        const char *warning;
        std::optional<const char *> pwd;
    };
    const auto none = std::nullopt;
    const SecretCase cases[] = {
        // The argument after the secret option may be its value, whatever it looks like.
        {{"run", "--pwd", "--Sup3rSecret"}, {"--Sup3rSecret"}, "Unknown option ****", none},
        {{"run", "--pwd", "--Sup3rSecret"}, {}, "Unknown option ****", none},
        {{"run", "--pwd=-Qwerty"}, {"-Qwerty"}, "Unknown option ****", none},
        {{"run", "--pwd", "-Qwerty"}, {}, "Unknown option ****", none},
        {{"run", "--pwd=--x=y"}, {}, "Unknown option ****", none},
        // A declared option after it is that option, not the value; its own "=" value is no secret.
        {{"run", "--pwd", "--all=x"}, {}, "Too many arguments --x", ""},
        {{"run", "--pwd", "--path", "--nope"}, {}, "Unknown option --nope", ""},
        // The secret given again elsewhere, as an argument, an option name or a letter.
        {{"run", "--pwd=abc", "abc"}, {"abc"}, "Too many arguments --****", "abc"},
        {{"run", "--pwd=abc", "--abc"}, {"abc"}, "Unknown option ****", "abc"},
        {{"run", "--pwd=p", "-p"}, {"p"}, "Unknown option ****", "p"},
        // Other words are quoted whole, also when they contain the secret or are a message's own.
        {{"run", "--pwd=p", "--path=x", "--bogus"}, {"p"}, "Unknown option --bogus", "p"},
        {{"run", "--pwd=option", "--colour"}, {"option"}, "Unknown option --colour", "option"},
        {{"run", "--pwd=-", "-x"}, {"-"}, "Unknown option -x", "-"},
        {{"run", "--pwd", "s3cret"}, {"s3cret"}, nullptr, "s3cret"},
    };
    for (const SecretCase &c : cases) {
        std::string what;
        for (const std::string &a : c.args)
            what += "[" + a + "]";
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "tvkbridge");
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        QString command, path, pwd;
        bool all = false;
        OptionParser parser(static_cast<int>(args.size()), argv.data());
        parser.AddArgument("command", command);
        parser.AddSwitch("all", all);
        parser.AddLongOption("path", path, "");
        parser.AddLongOption("pwd", pwd, "", true);
        parser.SetHiddenTexts(c.hidden + QStringList{""});
        warnings.clear();
        QtMessageHandler old = qInstallMessageHandler(collectWarnings);
        const bool ok = parser.Parse();
        qInstallMessageHandler(old);
        EXPECT_EQ(ok, c.warning == nullptr) << what;
        expectText(pwd, c.pwd, (what + " pwd").c_str());
        if (c.warning) {
            ASSERT_EQ(warnings.size(), 1) << what;
            EXPECT_EQ(warnings.at(0).toStdString(), c.warning) << what;
        } else {
            EXPECT_TRUE(warnings.isEmpty()) << what;
        }
    }
}

TEST(OptionParser, LoneDoubleDashEndsTheProcessWithCode2) {
    echoWarnings = true;
    EXPECT_EXIT(parse({"run", "--"}), ::testing::ExitedWithCode(2), "'--' feature not supported, yet");
    EXPECT_EXIT(parse({"run", "--path=--"}), ::testing::ExitedWithCode(2), "'--' feature not supported, yet");
    echoWarnings = false;
}

TEST(OptionParser, DeclaringClearsTargets) {
    char program[] = "tvkbridge";
    char *argv[] = {program, nullptr};
    QString command = "stale";
    QString value = "stale";
    bool flag = true;
    OptionParser parser(1, argv);
    parser.AddArgument("command", command);
    parser.AddSwitch("all", flag);
    parser.AddLongOption("path", value, "");
    EXPECT_TRUE(command.isNull());
    EXPECT_TRUE(value.isNull());
    EXPECT_FALSE(flag);
    EXPECT_EQ(parser.ProgramName(), "tvkbridge");
}

TEST(OptionParser, ProgramNameIsTheFileNamePart) {
    char program[] = "/usr/local/bin/tvkbridge";
    char *argv[] = {program, nullptr};
    EXPECT_EQ(OptionParser(1, argv).ProgramName(), "tvkbridge");
    OptionParser empty(0, nullptr);
    EXPECT_TRUE(empty.ProgramName().isEmpty());
    EXPECT_TRUE(empty.Arguments().isEmpty());
}

TEST(OptionParser, DefaultTextOfAnOptionGivenWithoutValue) {
    char program[] = "tvkbridge";
    char a1[] = "run";
    char a2[] = "--log";
    char *argv[] = {program, a1, a2, nullptr};
    QString command, log;
    OptionParser parser(3, argv);
    parser.AddArgument("command", command);
    parser.AddLongOption("log", log, "extract");
    EXPECT_TRUE(parser.Parse());
    EXPECT_EQ(log, "extract");
}

} // namespace
