// Host lines: fields joined by TAB, one line each, flushed at once so the host reads them as they
// come. "missing" lines are held back until the warning or error line that reports the failed
// requirement, so the host sees them together.
#include "zepmessagewriter.h"

#include "keywords.h"

#include <QTextStream>

namespace {

// Empty fields keep their place: the fields a, an empty one and c give "a", TAB, TAB, "c", so the
// host can find a field by its position. No TAB follows the last field.
QString joinFields(std::initializer_list<QString> fields) {
    QString line;
    bool first = true;
    for (const QString &field : fields) {
        // A flag decides this rather than a test for an empty line: after an empty first field the
        // line is still empty, and its separator would be lost.
        if (!first)
            line += MessageKind::kTab;
        line += oneLineField(field);
        first = false;
    }
    return line;
}

// QTextStream collects text in its own buffer, so without the flush a line could stay there while
// the command works on. Flushing line by line also keeps the order in which lines are handed over
// when standard output and standard error take turns.
void printLine(QTextStream &stream, const QString &line) {
    stream << line << '\n';
    stream.flush();
}

void printOut(std::initializer_list<QString> fields) { printLine(StdStreams::out(), joinFields(fields)); }
void printErr(std::initializer_list<QString> fields) { printLine(StdStreams::err(), joinFields(fields)); }

// A total of -1 means "no total": the keyword alone.
void printKeywordWithTotal(const QString &keyword, int total) {
    // Only exactly -1 drops the number. A total of 0 is a real total and is sent as the keyword,
    // TAB, "0".
    if (total == -1)
        printOut({keyword});
    else
        printOut({keyword, QString::number(total)});
}

void printKeywordWithMessage(const QString &keyword, const QString &message) {
    // True for a null as well as an empty string, so the slots' default argument QString() and an
    // explicit "" both give the bare keyword with no TAB after it.
    if (message.isEmpty())
        printOut({keyword});
    else
        printOut({keyword, message});
}

const QString kListTypeNotSetUp = QStringLiteral("List type not set up.");

} // namespace

ZEPMessageWriter *ZEPMessageWriter::instance() {
    // Lives until the process ends: lines may be sent until the very end.
    static ZEPMessageWriter *writer = new ZEPMessageWriter();
    return writer;
}

ZEPMessageWriter::ZEPMessageWriter() : QObject(nullptr) {}

ZEPMessageWriter::~ZEPMessageWriter() = default;

void ZEPMessageWriter::outVersion(const QString &alias, const QString &version, const QString &minversion,
                                  const QString &vname, const QString &guide) {
    printOut({MessageKind::kVersion, alias, version, minversion, vname, guide});
}

void ZEPMessageWriter::outParams(const QString &paramkey, const QString &type, const QString &paramname,
                                 const QString &help, const QString &defaultValue) {
    printOut({MessageKind::kParams, paramkey, type, paramname, help, defaultValue});
}

void ZEPMessageWriter::outHiddenParam(const QString &paramkey, const QString &paramvalue,
                                      const QString &defaultValue) {
    printOut({MessageKind::kHiddenParam, paramkey, paramvalue, defaultValue});
}

void ZEPMessageWriter::outList(const QString &type, const QString &paramvalue, const QString &displaykey,
                               const QString &displayname, const QString &defaultValue) {
    // The comparison is exact and case-sensitive, and the matching type doubles as the keyword of
    // the line. A new kind of list needs its entry here, or its lines end in the error below.
    static const QString *const listKinds[] = {&MessageKind::kList, &MessageKind::kBridgelist,
                                               &MessageKind::kSchoolList, &MessageKind::kDistrictList,
                                               &MessageKind::kYearList};
    for (const QString *kind : listKinds) {
        if (type == *kind) {
            printOut({*kind, paramvalue, displaykey, displayname, defaultValue});
            return;
        }
    }
    // This goes through outError, so held-back "missing" lines are released first, everything
    // lands on standard error, and the entry's value and names are not sent.
    outError(MessageKind::kList, kListTypeNotSetUp);
}

void ZEPMessageWriter::outTree(const QString &paramvalue, const QString &displaykey, const QString &parentkey,
                               const QString &displayname, const QString &defaultValue) {
    printOut({MessageKind::kTree, paramvalue, displaykey, parentkey, displayname, defaultValue});
}

void ZEPMessageWriter::outHidden(const QString &paramkey, const QString &type, const QString &paramname,
                                 const QString &help, const QString &defaultValue) {
    printOut({MessageKind::kHidden, paramkey, type, paramname, help, defaultValue});
}

void ZEPMessageWriter::outFile(const QString &paramkey, const QString &extension,
                               const QString &defaultValue) {
    printOut({MessageKind::kFile, paramkey, extension, defaultValue});
}

void ZEPMessageWriter::outNumber(const QString &paramkey, const QString &extension,
                                 const QString &defaultValue) {
    printOut({MessageKind::kNumber, paramkey, extension, defaultValue});
}

void ZEPMessageWriter::outDate(const QString &paramkey, const QString &startdate, const QString &enddate,
                               const QString &defaultValue) {
    printOut({MessageKind::kDate, paramkey, startdate, enddate, defaultValue});
}

void ZEPMessageWriter::outTest(const QString &success, const QString &group, const QString &message) {
    printOut({MessageKind::kTest, group, success, message});
}

void ZEPMessageWriter::outStatus(const QString &success, const QString &date, const QString &message) {
    printOut({MessageKind::kStatus, success, date, message});
}

void ZEPMessageWriter::outManage(const QString &success, const QString &message) {
    printOut({MessageKind::kManage, success, message});
}

// The caller's progress_type is the keyword of the line itself, so it decides what kind of line
// the host sees.
void ZEPMessageWriter::outProgress(const QString &progress_type, int progress_total) {
    printKeywordWithTotal(progress_type, progress_total);
}

void ZEPMessageWriter::outProgress_increment(const QString &progress_message) {
    printKeywordWithMessage(MessageKind::kIncProgress, progress_message);
}

void ZEPMessageWriter::outProgress_warning(const QString &progress_message) {
    printKeywordWithMessage(MessageKind::kWarnProgress, progress_message);
}

void ZEPMessageWriter::outSetting(const QString &progress_type, int progress_total) {
    printKeywordWithTotal(progress_type, progress_total);
}

void ZEPMessageWriter::outSetting_increment(const QString &setting_type, const QString &group,
                                            const QString &key, const QString &value) {
    printOut({setting_type, group, key, value});
}

// Five fields instead of four; an empty grouping still leaves its TAB at the end of the line.
// connectSharedMessageSignals picks the other overload by its four QString parameters, so changing
// that parameter list breaks the connection at compile time.
void ZEPMessageWriter::outSetting_increment(const QString &setting_type, const QString &group,
                                            const QString &key, const QString &value,
                                            const QString &grouping) {
    printOut({setting_type, group, key, value, grouping});
}

void ZEPMessageWriter::outWarning(const QString &key, const QString &message) {
    // Must come before the warning is printed: the held lines go to standard error, the warning to
    // standard output, and since each line is flushed the reasons are written out before the
    // warning that sums them up.
    releaseHeldBack();
    printOut({MessageKind::kWarning, key, message});
}

void ZEPMessageWriter::outMissing(const QString &paramkey, const QString &message) {
    // Joined now and stored as a finished line, so duplicates are judged by the whole text: the
    // same key with another message is held as a second line, while an exact repeat is dropped.
    const QString line = joinFields({MessageKind::kMissing, paramkey, message});
    // Looks only at lines still held. Once they are released or cleared, the same line can be held
    // and printed again.
    if (!m_heldBack.contains(line))
        m_heldBack.append(line);
}

void ZEPMessageWriter::outError(const QString &key, const QString &message) {
    // Here both the held lines and the error go to standard error, so a reader of that stream gets
    // the missing values first and then the error they led to.
    releaseHeldBack();
    printErr({MessageKind::kError, key, message});
}

// Without this, lines held for an earlier check would come out in front of the next warning or
// error, even one that has nothing to do with them.
void ZEPMessageWriter::clearMessages() { m_heldBack.clear(); }

void ZEPMessageWriter::releaseHeldBack() {
    // The lines were joined when they were held, so they go to printLine directly; printErr would
    // pass them through oneLineField again and turn their TABs into blanks. takeFirst empties the
    // list oldest first, so a second release prints nothing.
    while (!m_heldBack.isEmpty())
        printLine(StdStreams::err(), m_heldBack.takeFirst());
}
