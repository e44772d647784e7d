// Fuzz target of the command-line option parser: the input, cut at NUL bytes, is the argument list
// after the program name, parsed against a command, a switch and options as the program declares
// them. An accepted parse always has its command.
#include "fuzzsupport.h"

#include "libraries/core/optionparser.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <string>
#include <vector>

namespace {

void Silent(QtMsgType, const QMessageLogContext &, const QString &) {}

// A lone "--" ends the process by design (exit code 2); such an argument, also one split off after
// "=", is left out so that the fuzzer can go on.
bool EndsTheProcess(const std::string &argument) {
    return argument == "--" || (argument.size() >= 3 && argument.compare(argument.size() - 3, 3, "=--") == 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qInstallMessageHandler(Silent);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<std::string> arguments{"tvkbridge"};
    std::string current;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            if (EndsTheProcess(current))
                return 0;
            arguments.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(&argument[0]);
    argv.push_back(nullptr);

    QString command, path, pwd, log;
    bool all = true;
    OptionParser parser(static_cast<int>(arguments.size()), argv.data());
    parser.AddArgument("command", command);
    parser.AddSwitch("all", all);
    FUZZ_CHECK(!all, "a declared switch does not start false");
    parser.AddLongOption("path", path, "");
    parser.AddLongOption("pwd", pwd, "");
    parser.AddLongOption("log", log, "default");
    const bool accepted = parser.Parse();
    FUZZ_CHECK(!accepted || !command.isNull(), "an accepted parse has no command");
    FUZZ_CHECK(parser.Arguments().size() == static_cast<int>(arguments.size()) - 1,
               "the parser lost or added an argument");
    return 0;
}
