// Reading the arguments token by token. An "=" value and the letters after a short option's letter
// are split off and read as the next token, so "--name=value" and "--name value" end up alike.
#include "optionparser.h"

#include <QtGlobal>

#include <cstdlib>

namespace {

enum class TokenKind { Plain, Long, Short };

// A given but empty argument must read as present, and present means not null.
QString present(const QString &text) { return text.isNull() ? QString(QLatin1String("")) : text; }

struct Token {
    TokenKind kind = TokenKind::Plain;
    // The option name (Long), the token itself (Plain).
    QString text;
    // The letter of a short option.
    int letter = 0;
    // The token is, or may be, a secret: a warning must not quote it.
    bool hidden = false;
};

} // namespace

const char *const OptionParser::kHiddenText = "****";

OptionParser::OptionParser(int argc, char **argv) { LoadArguments(argc, argv); }

OptionParser::~OptionParser() = default;

void OptionParser::LoadArguments(int argc, char **argv) {
    if (argc <= 0 || !argv)
        return;
    const QString program = QString::fromUtf8(argv[0] ? argv[0] : "");
    m_programName = program.mid(program.lastIndexOf(QLatin1Char('/')) + 1);
    for (int i = 1; i < argc; ++i)
        m_arguments << QString::fromUtf8(argv[i] ? argv[i] : "");
}

void OptionParser::AddArgument(const QString &name, QString &target) {
    target = QString();
    m_positional = Option();
    m_positional.kind = Option::Positional;
    m_positional.name = name;
    m_positional.textTarget = &target;
    ++m_positionalCount;
}

void OptionParser::AddSwitch(const QString &name, bool &target) {
    target = false;
    Option option;
    option.kind = Option::Switch;
    option.name = name;
    option.boolTarget = &target;
    m_options.append(option);
}

void OptionParser::AddOption(int shortChar, const QString &name, QString &target, const QString &defaultText,
                             bool secret) {
    target = QString();
    Option option;
    option.kind = Option::Value;
    option.shortChar = shortChar;
    option.name = name;
    option.textTarget = &target;
    option.defaultText = present(defaultText);
    option.secret = secret;
    m_options.append(option);
}

void OptionParser::AddLongOption(const QString &name, QString &target, const QString &defaultText,
                                 bool secret) {
    AddOption(0, name, target, defaultText, secret);
}

void OptionParser::SetHiddenTexts(const QStringList &texts) {
    m_hiddenTexts.clear();
    for (const QString &text : texts)
        if (!text.isEmpty())
            m_hiddenTexts.append(text);
}

const OptionParser::Option *OptionParser::FindLong(const QString &name) const {
    for (const Option &option : m_options)
        if (option.name == name)
            return &option;
    return nullptr;
}

const OptionParser::Option *OptionParser::FindShort(int letter) const {
    for (const Option &option : m_options)
        if (option.shortChar != 0 && option.shortChar == letter)
            return &option;
    return nullptr;
}

bool OptionParser::Parse() {
    const Option *pending = nullptr;
    bool haveSplit = false;
    QString split;
    // The split-off part of a token that may be a secret may be one too.
    bool splitHidden = false;
    // The token just read named a secret option, so the next one may be its value (unless it names a
    // declared option itself, which is read as that option).
    bool afterSecret = false;
    int next = 0;

    while (haveSplit || next < m_arguments.size()) {
        QString raw;
        Token token;
        bool mayBeValue = afterSecret;
        afterSecret = false;
        if (haveSplit) {
            raw = split;
            token.hidden = splitHidden;
            haveSplit = false;
        } else {
            raw = m_arguments.at(next++);
        }
        token.hidden = token.hidden || m_hiddenTexts.contains(raw);

        if (raw.startsWith(QLatin1String("--"))) {
            QString rest = raw.mid(2);
            if (rest.isEmpty()) {
                qWarning("'--' feature not supported, yet");
                std::exit(2);
            }
            const int eq = rest.indexOf(QLatin1Char('='));
            if (eq >= 0) {
                split = rest.mid(eq + 1);
                haveSplit = true;
                rest = rest.left(eq);
            }
            token.kind = TokenKind::Long;
            token.text = rest;
            token.hidden = token.hidden || m_hiddenTexts.contains(rest);
        } else if (raw.size() <= 1) {
            token.text = raw;
        } else if (raw.startsWith(QLatin1Char('-'))) {
            token.kind = TokenKind::Short;
            token.letter = raw.at(1).unicode();
            token.hidden = token.hidden || m_hiddenTexts.contains(QString(QChar(token.letter)));
            if (raw.size() > 2) {
                split = raw.mid(2);
                haveSplit = true;
            }
        } else {
            token.text = raw;
        }

        const Option *option = nullptr;
        if (token.kind == TokenKind::Long)
            option = FindLong(token.text);
        else if (token.kind == TokenKind::Short)
            option = FindShort(token.letter);
        token.hidden = token.hidden || (mayBeValue && !option);
        splitHidden = token.hidden;

        if (token.kind == TokenKind::Long) {
            if (!option) {
                const QString shown = token.hidden ? QString(kHiddenText) : "--" + token.text;
                qWarning("Unknown option %s", shown.toUtf8().constData());
                return false;
            }
        } else if (token.kind == TokenKind::Short) {
            if (!option) {
                // The letter as text: a "%c" of its code would keep only the low byte of a letter
                // outside Latin-1.
                const QString shown =
                    token.hidden ? QString(kHiddenText) : "-" + QString(QChar(token.letter));
                qWarning("Unknown option %s", shown.toUtf8().constData());
                return false;
            }
        }
        afterSecret = option && option->secret;

        if (pending) {
            if (!option) {
                *pending->textTarget = present(token.text);
                pending = nullptr;
                continue;
            }
            *pending->textTarget = pending->defaultText;
            pending = nullptr;
        }

        if (option) {
            if (option->kind == Option::Switch)
                *option->boolTarget = true;
            else
                pending = option;
        } else if (m_positionalCount > 0 && m_positional.textTarget->isNull()) {
            *m_positional.textTarget = present(token.text);
        } else {
            const QString shown = token.hidden ? QString(kHiddenText) : token.text;
            qWarning("Too many arguments --%s", shown.toUtf8().constData());
            return false;
        }
    }

    if (pending)
        *pending->textTarget = pending->defaultText;
    if (m_positionalCount > 0 && m_positional.textTarget->isNull()) {
        qWarning("Lacking required argument");
        return false;
    }
    return true;
}

QString OptionParser::ProgramName() const { return m_programName; }
