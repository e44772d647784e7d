// The command-line parser: turns the process arguments into values of variables its caller owns.
// Problems are reported only through the Qt warning channel, so the application's message handler
// decides how a host sees them; the parser itself never prints.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class OptionParser {
public:
    // One declared switch, option or positional argument.
    struct Option {
        enum Kind { Positional = 0, Switch = 2, Value = 4 };

        int kind = Positional;
        // The one-letter form; 0 when there is none (every declaration of this program).
        int shortChar = 0;
        // The long name, matched after "--".
        QString name;
        // The caller's variable: boolTarget for a switch, textTarget for the other kinds. It must
        // outlive the parser.
        bool *boolTarget = nullptr;
        QString *textTarget = nullptr;
        // What an option gets when it is given without a value; empty for the other kinds.
        QString defaultText;
        // Its value is a secret: a warning never quotes the argument that is, or may be, its value.
        bool secret = false;
    };

    // What a warning shows in place of an argument that is, or may be, a secret.
    static const char *const kHiddenText;

    // Keeps the program name (the file-name part of argv[0]) and the remaining arguments, each
    // decoded from UTF-8. With argc 0 both stay empty.
    OptionParser(int argc, char **argv);
    ~OptionParser();

    OptionParser(const OptionParser &) = delete;
    OptionParser &operator=(const OptionParser &) = delete;

    // Declares the positional argument and clears its target to null (an empty but given argument
    // counts as present, so null is how "absent" is told).
    void AddArgument(const QString &name, QString &target);
    // Declares a switch; its target becomes false at once.
    void AddSwitch(const QString &name, bool &target);
    // Declares an option with a value and clears its target to null. For a secret option, the
    // argument after it (its "=" value, or the next argument) may be its value, so a warning about
    // that argument shows kHiddenText in its place.
    void AddOption(int shortChar, const QString &name, QString &target, const QString &defaultText,
                   bool secret = false);
    void AddLongOption(const QString &name, QString &target, const QString &defaultText, bool secret = false);
    // Texts that are secrets wherever they stand (the values of secret options, found before parsing):
    // a warning shows kHiddenText for an argument, option name or letter that is one of them.
    void SetHiddenTexts(const QStringList &texts);

    // Reads every argument in command-line order and fills the targets; true when all were
    // accepted. On failure a warning is issued through qWarning and false is returned at once;
    // targets set by earlier arguments keep their values. A lone "--" issues the warning
    // "'--' feature not supported, yet" and ends the process with exit code 2.
    bool Parse();

    QString ProgramName() const;
    const QStringList &Arguments() const { return m_arguments; }

private:
    void LoadArguments(int argc, char **argv);
    const Option *FindLong(const QString &name) const;
    const Option *FindShort(int letter) const;

    QList<Option> m_options;
    QStringList m_arguments;
    QString m_programName;
    int m_positionalCount = 0;
    Option m_positional;
    QStringList m_hiddenTexts;
};
