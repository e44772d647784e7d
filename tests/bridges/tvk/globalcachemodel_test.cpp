// A model of the schools, the district's consumer and the global folders between them, held against
// the bridge's runs: whatever the runs, the changes, the settings of GlobalFolderValue, the consumer's
// takes and reads and the program's clock do, a configuration change that keeps a global table must
// find the consumer holding exactly its rows, and once a last run has gone and the consumer has read
// everything, it holds every value of the source.
//
// Each run is the extraction engine in a child process forked from the test, on the test's frozen clock
// (the program's clock, which the model steps apart from the consumer's), against a TVK sample
// database over ODBC; a kill is the child's SIGKILL at a chosen line of its log, so that a run stops
// between any two of its steps as a killed process does. The steps come from a pseudo-random generator
// of a fixed seed, or from a written sequence; a failure prints the seed and the steps.
#include "attendanceconsumer.h"
#include "bridges/tvk/expengine.h"
#include "libraries/core/xdate.h"
#include "platform/win32/win32time.h"
#include "samples/tvksampledatabase.h"
#include "support/odbctestdsn.h"
#include "support/scopedtimezone.h"
#include "support/sqlitefile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::AttendanceConsumer;
using testsupport::Sql;

constexpr qint64 kMinuteMs = 60 * 1000;
constexpr qint64 kHourMs = 60 * kMinuteMs;
constexpr qint64 kDayMs = 24 * kHourMs;

// The first day of the model; the sample's school year runs from August to June around it.
const TvkDate kFirstDay{2026, 11, 2};

// What a step does.
enum class Kind {
    Source, // a code of the source changes (school, row, code)
    Run,    // a run of a school: plain or --att, with a change of its settings or none, maybe killed
    Global, // the school's GlobalFolderValue is set to a global folder, or cleared
    Take,   // the consumer takes a global folder's tables
    Read,   // the consumer reads and deletes every finished update file, in the order they came
    Wait,   // both clocks go on (between two other steps they go on by 20 seconds)
    Clock,  // the program's clock is set apart from the consumer's
    Lose,   // the school's import folder loses its attendance cache (a user removes it)
};

// The changes of a school's settings a run may bring.
enum class Setting { None, District, School, MaskOn, MaskOff, MaskOther, StaffMask };
const char *const kSettingNames[] = {"",         "district",   "school",    "mask on",
                                     "mask off", "other mask", "staff mask"};

struct Step {
    Kind kind;
    int school = 0;   // Source, Run, Global
    bool att = false; // Run: --att
    Setting setting = Setting::None;
    int kill = 0;                 // Run: killed at this line of its log (0: not)
    const char *killAt = nullptr; // Run: killed at the first line of its log that starts so (null: not)
    int folder = 0;               // Global, Take: 1 or 2 (0: cleared)
    int row = 0;                  // Source
    const char *code = "";
    qint64 ms = 0; // Wait: how long; Clock: the program's clock ahead of the consumer's (behind: < 0)
    bool atChanges = false; // Clock: a change runs on that clock too, however far it is off

    std::string Text() const {
        std::ostringstream out;
        const char school = static_cast<char>('A' + this->school);
        switch (kind) {
        case Kind::Source:
            out << "source " << school << " row " << row << " = " << code;
            break;
        case Kind::Run:
            out << "run " << school << (att ? " --att" : " plain");
            if (setting != Setting::None)
                out << ", " << kSettingNames[static_cast<int>(setting)];
            if (kill)
                out << ", killed at log line " << kill;
            if (killAt)
                out << ", killed at log line \"" << killAt << "\"";
            break;
        case Kind::Global:
            out << "global folder of " << school << " = "
                << (folder ? "g" + std::to_string(folder) : "(none)");
            break;
        case Kind::Take:
            out << "consumer takes g" << folder;
            break;
        case Kind::Read:
            out << "consumer reads";
            break;
        case Kind::Wait:
            out << "wait " << ms / kMinuteMs << " min";
            break;
        case Kind::Clock:
            out << "program clock " << (ms >= 0 ? "+" : "") << ms / 1000 << " s";
            if (atChanges)
                out << ", changes too";
            break;
        case Kind::Lose:
            out << "import cache of " << school << " removed";
            break;
        }
        return out.str();
    }
};

// Shorthands for written sequences.
Step Source(int school, int row, const char *code) {
    Step s{Kind::Source};
    s.school = school;
    s.row = row;
    s.code = code;
    return s;
}
Step RunOf(int school, Setting setting = Setting::None, bool att = false, int kill = 0) {
    Step s{Kind::Run};
    s.school = school;
    s.setting = setting;
    s.att = att;
    s.kill = kill;
    return s;
}
Step RunKilledAt(int school, const char *line) {
    Step s = RunOf(school);
    s.killAt = line;
    return s;
}
Step Global(int school, int folder) {
    Step s{Kind::Global};
    s.school = school;
    s.folder = folder;
    return s;
}
Step Take(int folder) {
    Step s{Kind::Take};
    s.folder = folder;
    return s;
}
Step Read() { return Step{Kind::Read}; }
Step Lose(int school) {
    Step s{Kind::Lose};
    s.school = school;
    return s;
}
Step Wait(qint64 ms) {
    Step s{Kind::Wait};
    s.ms = ms;
    return s;
}
Step Clock(qint64 ms, bool atChanges = false) {
    Step s{Kind::Clock};
    s.ms = ms;
    s.atChanges = atChanges;
    return s;
}

// The steps a seed gives: mostly runs, source changes and the consumer's work, now and then a setting,
// a night or a step of the clock.
std::vector<Step> RandomSteps(unsigned seed, int count) {
    std::mt19937 random(seed);
    auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Two rows of each school that go between two codes, so that a value often goes back to one a
    // table still holds.
    static const char *const kCodes[] = {"A", "E"};
    int codes[2][2] = {};
    static const Setting kSettings[] = {Setting::District, Setting::School,    Setting::MaskOn,
                                        Setting::MaskOff,  Setting::MaskOther, Setting::StaffMask};
    static const qint64 kSkews[] = {0, 0, 3 * kMinuteMs, -kHourMs, 7 * kMinuteMs, -4 * kMinuteMs};
    std::vector<Step> steps;
    // Both schools start in g1, as a district's schools do.
    steps.push_back(Global(0, 1));
    steps.push_back(Global(1, 1));
    while (static_cast<int>(steps.size()) < count) {
        const int pick = below(100);
        const int school = below(3) == 0 ? 1 : 0;
        if (pick < 15) {
            // A code that changes is often sent at once.
            const int row = below(2);
            codes[school][row] = 1 - codes[school][row];
            steps.push_back(Source(school, row, kCodes[codes[school][row]]));
            if (below(3) == 0)
                steps.push_back(RunOf(school));
        } else if (pick < 45) {
            const Setting setting = below(2) == 0 ? kSettings[below(6)] : Setting::None;
            steps.push_back(RunOf(school, setting, below(4) == 0, below(6) == 0 ? 1 + below(160) : 0));
        } else if (pick < 51) {
            // A folder set is often followed by a change at once, as the administrator tries it.
            steps.push_back(Global(school, below(5) == 0 ? 0 : 1 + below(3) / 2));
            if (below(2) == 0)
                steps.push_back(RunOf(school, Setting::District));
        } else if (pick < 70) {
            // A take is mostly followed by the update files that came meanwhile.
            steps.push_back(Take(below(4) == 0 ? 2 : 1));
            if (below(3) != 0)
                steps.push_back(Read());
        } else if (pick < 80) {
            steps.push_back(Read());
        } else if (pick < 94) {
            static const qint64 kWaits[] = {2 * kMinuteMs,  6 * kMinuteMs, 6 * kMinuteMs, 15 * kMinuteMs,
                                            40 * kMinuteMs, 3 * kHourMs,   kDayMs,        3 * kDayMs};
            steps.push_back(Wait(kWaits[below(8)]));
        } else {
            // The program's clock is put right, or set off, before a run; set off for one run only, it
            // is put right again at once, as a correction of the machine's clock does.
            steps.push_back(Clock(kSkews[below(6)]));
            if (below(2) == 0) {
                steps.push_back(RunOf(school, below(2) == 0 ? Setting::District : Setting::None));
                if (below(2) == 0)
                    steps.push_back(Clock(0));
            }
        }
    }
    return steps;
}

std::string StepsText(const std::vector<Step> &steps, size_t upTo) {
    std::string text;
    for (size_t i = 0; i < steps.size() && i <= upTo; ++i)
        text += "  " + std::to_string(i) + ": " + steps[i].Text() + "\n";
    return text;
}

// Two schools (import folders A and B, each with a source of its own), two global folders g1 and g2, and
// the district's consumer, in a temporary folder; the steps act on them, and the rule is checked after
// every change and at the end.
class Model {
public:
    Model() {
        m_root = QFileInfo(m_dir.path()).canonicalFilePath();
        // TVK_MODEL_KEEP=1 leaves the folders of a replay for a look afterwards.
        if (std::getenv("TVK_MODEL_KEEP")) {
            m_dir.setAutoRemove(false);
            m_log.push_back("folders kept in " + m_root.toStdString());
        }
        for (const char *folder : {"g1", "g2"})
            if (!m_dir.isValid() || !QDir().mkpath(m_root + "/" + folder))
                throw std::runtime_error("cannot make the model's folders");
        m_now = QDateTime(QDate(kFirstDay.year, kFirstDay.month, kFirstDay.day), QTime(8, 0), Qt::UTC)
                    .toMSecsSinceEpoch();
        // School A is the sample; school B a copy whose students have keys of their own, as another
        // school of the district has, in a data source of its own.
        const std::string a = m_dsn.DatabaseFile();
        WriteTvkSampleDatabase(a, TvkLayout::TopSpeed, kFirstDay);
        const std::string b = m_dsn.Folder() + "/second.db";
        WriteTvkSampleDatabase(b, TvkLayout::TopSpeed, kFirstDay);
        ShiftStudentKeys(b);
        {
            std::ofstream ini(m_dsn.IniFile(), std::ios::app);
            ini << "\n[" << m_dsn.DsnName() << "B]\nDriver=SQLite3\nDatabase=" << b << "\nNoCreat=1\n";
        }
        const std::string databases[] = {a, b};
        for (int s = 0; s < 2; ++s) {
            School &school = m_schools[s];
            school.import = m_root + "/" + QString(QChar('a' + s));
            school.dsn = m_dsn.DsnName() + (s ? "B" : "");
            school.database = databases[s];
            school.rows = Sql(school.database, "SELECT rowid FROM ATX ORDER BY rowid LIMIT 3");
        }
    }

    // Carries out the steps; on the first broken rule, records the failure and stops.
    void Play(const std::vector<Step> &steps) {
        for (size_t i = 0; i < steps.size() && m_failure.empty(); ++i) {
            m_step = i;
            // Apart by more than a second, as the update files are named by the second of their run.
            Advance(20 * 1000 + static_cast<qint64>(i * 7919 % 997));
            Do(steps[i]);
        }
        if (m_failure.empty())
            Finish();
    }

    const std::string &Failure() const { return m_failure; }
    size_t FailedStep() const { return m_step; }

private:
    struct School {
        QString import;
        std::string dsn;
        std::string database;
        std::vector<std::string> rows; // the rowids of the ATX rows the model changes
        std::string district = "12";
        std::string number = TvkSampleSchool;
        std::string studentMask;
        std::string staffMask;
    };

    // Every student number of the copy 5000 higher, every substitute key with a "B" before it.
    static void ShiftStudentKeys(const std::string &file) {
        std::string sql;
        for (const std::string &table :
             Sql(file,
                 "SELECT m.name FROM sqlite_master m, pragma_table_info(m.name) p WHERE m.type = 'table' "
                 "AND lower(p.name) = 'snum'"))
            sql += "UPDATE \"" + table +
                   "\" SET Snum = CAST(CAST(Snum AS INTEGER) + 5000 AS TEXT) WHERE Snum <> '';";
        sql += "UPDATE STU SET Alt_Num = 'B' || Alt_Num WHERE Alt_Num <> '';"
               "UPDATE STU SET Asnum = 'B' || Asnum WHERE Asnum <> '';";
        OdbcTestDsn::ExecOn(file, sql);
    }

    QString GlobalFolder(int folder) const { return m_root + "/g" + QString::number(folder); }
    QString GlobalCache(int folder) const { return GlobalFolder(folder) + "/Attendance/Attendance.db"; }

    void Fail(const std::string &what) {
        if (m_failure.empty())
            m_failure = what;
    }

    void Advance(qint64 ms) { m_now += ms; }

    // The consumer's clock as UTC text, as its UPDATED.
    std::string TakeText() const {
        return QDateTime::fromMSecsSinceEpoch(m_now, Qt::UTC)
                   .toString("yyyy-MM-dd HH:mm:ss.zzz")
                   .toStdString() +
               "Z";
    }

    void Do(const Step &step) {
        switch (step.kind) {
        case Kind::Source: {
            School &school = m_schools[step.school];
            const long today = TvkDayNumber(Today());
            OdbcTestDsn::ExecOn(school.database, "UPDATE ATX SET Code = '" + std::string(step.code) +
                                                     "', cng_Date = " + std::to_string(today) +
                                                     " WHERE rowid = " + school.rows.at(step.row));
            break;
        }
        case Kind::Run:
            static_cast<void>(DoRun(step));
            break;
        case Kind::Global:
            SetGlobalFolder(step.school, step.folder);
            break;
        case Kind::Take:
            DoTake(step.folder);
            break;
        case Kind::Read:
            ReadEverything();
            break;
        case Kind::Wait:
            Advance(step.ms);
            break;
        case Kind::Clock:
            m_skew = step.ms;
            m_skewAtChanges = step.atChanges;
            break;
        case Kind::Lose:
            QDir(m_schools[step.school].import + "/Attendance").removeRecursively();
            break;
        }
    }

    TvkDate Today() const {
        const QDate date = QDateTime::fromMSecsSinceEpoch(m_now, Qt::UTC).date();
        return TvkDate{date.year(), date.month(), date.day()};
    }

    // The administrator's setting in the school's SchoolConfig.xml; a folder without the file gets one
    // that holds the setting alone, which reads as a change.
    void SetGlobalFolder(int index, int folder) {
        School &school = m_schools[index];
        const QString value = folder ? GlobalFolder(folder) + "/" : QString();
        const QString path = school.import + "/SchoolConfig.xml";
        QFile file(path);
        QByteArray state;
        if (file.open(QIODevice::ReadOnly))
            state = file.readAll();
        file.close();
        const QByteArray entry = "<GlobalFolder GlobalFolderValue=\"" + QFile::encodeName(value) + "\"/>";
        const int start = state.indexOf("<GlobalFolder ");
        if (start >= 0) {
            state.replace(start, state.indexOf("/>", start) + 2 - start, entry);
        } else {
            if (!folder)
                return;
            QDir().mkpath(school.import);
            state = "<SchoolConfig>\r\n" + entry + "\r\n</SchoolConfig>\r\n";
        }
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(state) != state.size())
            Fail("cannot write " + path.toStdString());
    }

    // The consumer takes only a folder whose rows are not older than what it already read: it has read
    // no update file of a school whose rows the folder holds written after that school's latest change
    // into the folder that ended well. A take of older rows would undo what it read, whatever the bridge
    // does.
    void DoTake(int folder) {
        try {
            if (!QFile::exists(GlobalCache(folder)))
                return;
            const AttendanceConsumer::Codes rows = AttendanceConsumer::CacheCodes(GlobalCache(folder));
            for (int s = 0; s < 2; ++s) {
                bool holds = false;
                for (const auto &row : rows)
                    holds = holds || OfSchool(s, row.first);
                if (holds && m_consumedRun[s] > m_lastRunInto[folder][s]) {
                    m_log.push_back("no take of g" + std::to_string(folder) + ": it holds rows of " +
                                    std::string(1, static_cast<char>('A' + s)) + " older than read");
                    return;
                }
            }
            if (m_consumer.Take(GlobalCache(folder), TakeText()))
                m_log.push_back("took g" + std::to_string(folder) + " at " + TakeText());
        } catch (const std::exception &e) {
            Fail(std::string("the take failed: ") + e.what());
        }
    }

    // The finished update files of both import folders, in the order they came.
    void ReadEverything() {
        for (auto it = m_files.begin(); it != m_files.end();) {
            if (!QFile::exists(it->path)) {
                it = m_files.erase(it);
                continue;
            }
            try {
                if (m_consumer.ReadAndDelete(it->path)) {
                    m_consumedRun[it->school] = std::max(m_consumedRun[it->school], it->run);
                    it = m_files.erase(it);
                    continue;
                }
            } catch (const std::exception &e) {
                Fail(e.what());
                return;
            }
            ++it;
        }
    }

    // The run's settings, then the run in a child process; the update files it left are noted in the
    // order they came, and a change is held to the rule.
    bool DoRun(const Step &step) {
        School &school = m_schools[step.school];
        switch (step.setting) {
        case Setting::None:
            break;
        case Setting::District:
            school.district = school.district == "13" ? "14" : "13";
            break;
        case Setting::School:
            school.number = school.number == TvkSampleSchool ? TvkSampleSecondSchool : TvkSampleSchool;
            break;
        case Setting::MaskOn:
            school.studentMask = "Alt_Num";
            break;
        case Setting::MaskOff:
            school.studentMask = "";
            break;
        case Setting::MaskOther:
            school.studentMask = school.studentMask == "Asnum" ? "Alt_Num" : "Asnum";
            break;
        case Setting::StaffMask:
            school.staffMask = school.staffMask.empty() ? "Alt_Num" : "";
            break;
        }
        const int run = ++m_runs;
        // The rule compares the consumer's take with the marks of a change across the two clocks, which
        // it trusts to agree within its margin of 5 minutes: a change runs on a clock that does, and only
        // the other runs on one set further apart, unless the step says a change does too.
        const qint64 skew = m_skew;
        if (!m_skewAtChanges && WillChange(school) && std::abs(m_skew) > kChangeClockMs)
            m_skew = m_skew > 0 ? kChangeClockMs : -kChangeClockMs;
        const RunResult result = RunEngine(school, step.att ? 2 : 3, step.kill, step.killAt);
        m_skew = skew;
        NoteNewFiles(step.school, run);
        // The cache the run wrote to, as its log names it.
        int folder = 0;
        for (int g = 1; g <= 2; ++g)
            if (result.log.find("Attendance: Cache file: " + GlobalCache(g).toStdString()) !=
                std::string::npos)
                folder = g;
        const bool change = result.log.find("Bridge Configuration Changed.") != std::string::npos;
        m_log.push_back("run " + std::to_string(run) + (change ? ", a change" : "") +
                        (folder ? " into g" + std::to_string(folder) : "") +
                        (result.killed ? ", killed"
                         : result.ok   ? ", ended well"
                                       : ", failed"));
        for (const std::string &line : Lines(result.log))
            if (line.find("of the global cache is made anew") != std::string::npos ||
                line.find("is not known") != std::string::npos)
                m_log.push_back("  " + line);
        if (std::getenv("TVK_MODEL_KEEP"))
            QFile::copy(m_root + "/run.log", m_root + "/run-" + QString::number(run) + ".log");
        if (!result.ok || result.killed)
            return false;
        if (change && folder) {
            m_lastRunInto[folder][step.school] = run;
            CheckKeptTables(step.school, folder);
        }
        return true;
    }

    // How far apart the clocks may be at a change.
    static constexpr qint64 kChangeClockMs = 4 * kMinuteMs;

    // Whether the school's next run changes the configuration: its state file does not record the
    // settings it runs with (as after a reset, or before a first run).
    static bool WillChange(const School &school) {
        QFile file(school.import + "/SchoolConfig.xml");
        if (!file.open(QIODevice::ReadOnly))
            return true;
        const QString state = QString::fromLatin1(file.readAll());
        auto recorded = [&state](const QString &name) {
            const QString start = "<" + name + " " + name + "Value=\"";
            const int at = state.indexOf(start);
            if (at < 0)
                return QString("\n");
            const int from = at + start.size();
            return state.mid(from, state.indexOf('"', from) - from);
        };
        return recorded("LastDistrict") != QString::fromStdString(school.district) ||
               recorded("LastSchoolNumber") != QString::fromStdString("'" + school.number + "'") ||
               recorded("LastMaskStudents") != QString::fromStdString(school.studentMask) ||
               recorded("LastMaskStaff") != QString::fromStdString(school.staffMask);
    }

    static std::vector<std::string> Lines(const std::string &text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // After a change into a global folder: what the consumer holds, with the change's update file read
    // too, is what that folder's tables hold, for every record of the school. Where a table was kept,
    // its rows were what the consumer held, and the file sends what differs; where it was made anew,
    // the file sends every row.
    void CheckKeptTables(int index, int folder) {
        AttendanceConsumer::Codes held = m_consumer.Held();
        for (const PendingFile &file : m_files)
            if (file.school == index && QFile::exists(file.path))
                AttendanceConsumer::Apply(file.path, held);
        AttendanceConsumer::Codes cache;
        try {
            cache = AttendanceConsumer::CacheCodes(GlobalCache(folder));
        } catch (const std::exception &e) {
            Fail(std::string("the global cache cannot be read: ") + e.what());
            return;
        }
        std::string lost;
        for (const auto &[key, code] : cache) {
            if (!OfSchool(index, key))
                continue;
            const auto it = held.find(key);
            const std::string has = it == held.end() ? "(nothing)" : it->second;
            if (has != code)
                lost += "  " + key + ": the table holds " + code + ", the consumer " + has + "\n";
        }
        if (!lost.empty())
            Fail("after the change into g" + std::to_string(folder) +
                 ", the consumer (with the change's update file) does not hold what the table holds:\n" +
                 lost);
    }

    // A record's student key is of school B when it is one of the copy's.
    static bool OfSchool(int index, const std::string &key) {
        const std::string student = key.substr(key.find('|') + 1);
        const bool ofB = !student.empty() && (student[0] == '6' || student[0] == 'B');
        return ofB == (index == 1);
    }

    struct PendingFile {
        QString path;
        int school;
        int run;
    };

    void NoteNewFiles(int index, int run) {
        const QString folder = m_schools[index].import;
        for (const QString &name : QDir(folder).entryList({"*.RDU"}, QDir::Files, QDir::Name)) {
            const QString path = folder + "/" + name;
            bool known = false;
            for (const PendingFile &file : m_files)
                known = known || file.path == path;
            if (!known)
                m_files.push_back({path, index, run});
        }
    }

    struct RunResult {
        bool ok = false;
        bool killed = false;
        std::string log;
    };

    // One run of the engine in a child process, on the program's clock; killAt: the child kills itself
    // at that line of its log.
    RunResult RunEngine(const School &school, int flags, int killAt, const char *killText = nullptr) {
        const QString logPath = m_root + "/run.log";
        QFile::remove(logPath);
        const QDateTime clock = QDateTime::fromMSecsSinceEpoch(m_now + m_skew, Qt::UTC);
        win32::SYSTEMTIME now{};
        now.wYear = static_cast<uint16_t>(clock.date().year());
        now.wMonth = static_cast<uint16_t>(clock.date().month());
        now.wDay = static_cast<uint16_t>(clock.date().day());
        now.wHour = static_cast<uint16_t>(clock.time().hour());
        now.wMinute = static_cast<uint16_t>(clock.time().minute());
        now.wSecond = static_cast<uint16_t>(clock.time().second());
        now.wMilliseconds = static_cast<uint16_t>(clock.time().msec());
        const QMap<QString, QString> values = {{"path", school.import},
                                               {"dsn", QString::fromStdString(school.dsn)},
                                               {"user", TvkSampleUser},
                                               {"pwd", TvkSamplePassword},
                                               {"school", QString::fromStdString(school.number)},
                                               {"district", QString::fromStdString(school.district)},
                                               {"maskstu", QString::fromStdString(school.studentMask)},
                                               {"maskstaff", QString::fromStdString(school.staffMask)},
                                               {"appShortName_", "TVK"},
                                               {"appVersion_", "1.2.3"}};
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            win32::SetTestClock(now);
            XDate::LoadCalendarTables();
            FILE *log = std::fopen(QFile::encodeName(logPath).constData(), "w");
            int lines = 0;
            bool ok = false;
            {
                ExpEngine engine;
                QObject::connect(&engine, &AppTaskBase::writeLog, [&](int level, QString message, QString) {
                    std::fprintf(log, "%d %s\n", level, message.toUtf8().constData());
                    std::fflush(log);
                    if (++lines == killAt || (killText && message.startsWith(killText)))
                        std::raise(SIGKILL);
                });
                engine.SetDataSource(XString(school.dsn.c_str()));
                ok = engine.StartExecution(values, flags);
            }
            std::fclose(log);
            std::_Exit(ok ? 0 : 1);
        }
        RunResult result;
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child) {
            Fail("the run could not be started");
            return result;
        }
        result.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (WIFSIGNALED(status) && !result.killed)
            Fail("the run ended with signal " + std::to_string(WTERMSIG(status)));
        QFile file(logPath);
        if (file.open(QIODevice::ReadOnly))
            result.log = file.readAll().toStdString();
        m_lastLog = result.log;
        return result;
    }

    // A last plain run of each school, without a kill, on a clock put right; then the consumer reads
    // everything, and must hold every value a first run of the school's settings into an empty folder
    // reads from its source.
    void Finish() {
        m_skew = 0;
        for (int s = 0; s < 2 && m_failure.empty(); ++s) {
            Advance(10 * kMinuteMs);
            m_log.push_back("the last run of " + std::string(1, static_cast<char>('A' + s)) + ":");
            if (!DoRun(RunOf(s)))
                Fail("the last run of school " + std::string(1, static_cast<char>('A' + s)) + " failed:\n" +
                     m_lastLog);
        }
        ReadEverything();
        for (int s = 0; s < 2 && m_failure.empty(); ++s) {
            School reference = m_schools[s];
            reference.import = m_root + "/reference" + QString::number(s);
            const RunResult first = RunEngine(reference, 3, 0);
            if (!first.ok) {
                Fail("the reference run failed:\n" + first.log);
                return;
            }
            const AttendanceConsumer::Codes source =
                AttendanceConsumer::CacheCodes(reference.import + "/Attendance/Attendance.db");
            std::string lost;
            for (const auto &[key, code] : source) {
                const auto it = m_consumer.Held().find(key);
                const std::string has = it == m_consumer.Held().end() ? "(nothing)" : it->second;
                if (has != code)
                    lost += "  " + key + ": the source holds " + code + ", the consumer " + has + "\n";
            }
            if (source.empty())
                Fail("the reference run read no attendance");
            else if (!lost.empty())
                Fail("at the end the consumer does not hold every value of the source of school " +
                     std::string(1, static_cast<char>('A' + s)) + ":\n" + lost);
        }
    }

public:
    // What the model noted on the way: the runs' outcomes, the takes, the tables made anew.
    std::string Notes() const {
        std::string text;
        for (const std::string &line : m_log)
            text += "  " + line + "\n";
        return text;
    }

private:
    testsupport::ScopedTimeZone m_zone{"UTC"};
    QTemporaryDir m_dir;
    QString m_root;
    OdbcTestDsn m_dsn{OdbcTestDsn::UniqueName("TVKMODEL")};
    School m_schools[2];
    AttendanceConsumer m_consumer;
    std::vector<PendingFile> m_files;
    int m_consumedRun[2] = {0, 0};
    int m_lastRunInto[3][2] = {};
    int m_runs = 0;
    qint64 m_now = 0;
    qint64 m_skew = 0;
    bool m_skewAtChanges = false;
    size_t m_step = 0;
    std::string m_failure;
    std::string m_lastLog;
    std::vector<std::string> m_log;
};

// Plays the steps in a fresh model; a broken rule fails the test with what is needed to replay it.
void ExpectTheRuleHolds(const std::string &name, const std::vector<Step> &steps) {
    Model model;
    model.Play(steps);
    // TVK_MODEL_NOTES=1 shows what happened also where the rule held.
    if (std::getenv("TVK_MODEL_NOTES") && model.Failure().empty())
        std::printf("%s:\n%s", name.c_str(), model.Notes().c_str());
    EXPECT_TRUE(model.Failure().empty())
        << name << ", at step " << model.FailedStep() << ": " << model.Failure() << "\nsteps:\n"
        << StepsText(steps, model.FailedStep()) << "what happened:\n"
        << model.Notes();
}

// Plays each seed's steps; TVK_MODEL_SEED replays one seed instead (TVK_MODEL_STEPS steps long, else
// as many as here).
void PlaySeeds(std::vector<unsigned> seeds, int steps) {
    if (const char *seed = std::getenv("TVK_MODEL_SEED")) {
        seeds = {static_cast<unsigned>(std::strtoul(seed, nullptr, 10))};
        if (const char *length = std::getenv("TVK_MODEL_STEPS"))
            steps = std::atoi(length);
    }
    for (unsigned seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ExpectTheRuleHolds("seed " + std::to_string(seed) + " (TVK_MODEL_SEED=" + std::to_string(seed) +
                               " TVK_MODEL_STEPS=" + std::to_string(steps) + ")",
                           RandomSteps(seed, steps));
    }
}

} // namespace

// A log line of a plain run after its marks are committed and before its state file is written.
const char *const kAfterMarks = "Disconnecting";
// A log line of a plain run after its update file is in place and before its marks are committed.
const char *const kAtMarks = "Attendance: Mark Query: ";

// The losses a review found, as step sequences: each must end with the consumer holding the source.
TEST(GlobalCacheModel, WrittenSequencesKeepNothingTheConsumerLacks) {
    struct Case {
        const char *name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"a change into another global folder in between",
         {Global(0, 1), Source(0, 0, "E"), RunOf(0, Setting::District), Read(), Wait(kDayMs),
          Source(0, 0, "A"), Global(0, 2), RunOf(0, Setting::District), Wait(kDayMs), Source(0, 0, "E"),
          Wait(18 * kDayMs), Take(1), Read(), Global(0, 1), Wait(10 * kMinuteMs),
          RunOf(0, Setting::District)}},
        {"two schools on one global folder",
         {Global(0, 1),
          Global(1, 1),
          Source(0, 0, "E"),
          RunOf(0, Setting::District),
          Read(),
          Wait(kHourMs),
          Take(1),
          Wait(kHourMs),
          RunOf(1, Setting::District),
          Read(),
          Wait(kDayMs),
          Source(0, 0, "A"),
          RunOf(0),
          Wait(kHourMs),
          Take(1),
          Wait(kHourMs),
          Source(1, 0, "A"),
          RunOf(1, Setting::District),
          Source(0, 0, "E"),
          Wait(2 * kDayMs),
          Take(1),
          Read(),
          Wait(kHourMs),
          RunOf(0, Setting::District)}},
        {"a change on a clock 3 minutes fast, then a plain run on the right one",
         {Global(0, 1), Source(0, 0, "E"), Clock(3 * kMinuteMs), RunOf(0, Setting::District), Read(),
          Clock(0), Source(0, 0, "A"), RunOf(0), Wait(10 * kMinuteMs), Take(1), Read(), Source(0, 0, "E"),
          Wait(10 * kMinuteMs), RunOf(0, Setting::District)}},
        {"a plain run on a clock an hour behind",
         {Global(0, 1), Source(0, 0, "E"), RunOf(0, Setting::District), Read(), Clock(-kHourMs),
          Source(0, 0, "A"), RunOf(0), Clock(0), Wait(10 * kMinuteMs), Take(1), Read(), Source(0, 0, "E"),
          Wait(10 * kMinuteMs), RunOf(0, Setting::District)}},
        {"a change on a clock an hour behind the consumer's take, its update file unread",
         {Global(0, 1), Source(0, 0, "E"), RunOf(0, Setting::District), Read(), Wait(kHourMs), Take(1),
          Wait(10 * kMinuteMs), Source(0, 0, "A"), Clock(-kHourMs, true), RunOf(0, Setting::District),
          Clock(0), Wait(10 * kMinuteMs), RunOf(0, Setting::District)}},
        {"a plain run without a global folder killed between its update file and its marks, then the folder "
         "set again",
         {Global(0, 1), Source(0, 0, "E"), RunOf(0, Setting::District), Read(), Wait(10 * kMinuteMs), Take(1),
          Wait(kHourMs), Global(0, 0), Source(0, 0, "A"), RunKilledAt(0, kAtMarks), Read(), Global(0, 1),
          Source(0, 0, "E"), Wait(10 * kMinuteMs), RunOf(0, Setting::District)}},
        {"a plain run killed after its marks, a plain run that sends nothing, then the import cache removed",
         {Global(0, 1), Source(0, 0, "E"), RunOf(0, Setting::District), Read(), Wait(10 * kMinuteMs), Take(1),
          Wait(kHourMs), Source(0, 0, "A"), RunKilledAt(0, kAfterMarks), Read(), Wait(kMinuteMs), RunOf(0),
          Lose(0), Source(0, 0, "E"), Wait(10 * kMinuteMs), RunOf(0, Setting::District)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExpectTheRuleHolds(c.name, c.steps);
    }
}

// Fixed seeds, short enough for every run of the suite (each a test of its own, so that they run side by
// side), whose steps come to a change that could keep a table after a plain run sent a code that then
// went back.
class GlobalCacheModelSeed : public ::testing::TestWithParam<unsigned> {};
TEST_P(GlobalCacheModelSeed, KeepsNothingTheConsumerLacks) { PlaySeeds({GetParam()}, 95); }
INSTANTIATE_TEST_SUITE_P(Fixed, GlobalCacheModelSeed, ::testing::Values(8u, 28u));

// Many seeds of many steps, with the fault sweeps: TVK_SWEEP=1, and TVK_MODEL_SWEEP the block of seeds
// (0 to 3), which the entries that CTest labels sweep-model set.
TEST(GlobalCacheModel, SweepSeeds) {
    const char *sweep = std::getenv("TVK_SWEEP");
    const char *block = std::getenv("TVK_MODEL_SWEEP");
    if (!sweep || std::string(sweep) != "1" || !block)
        GTEST_SKIP() << "runs in the sweep entries (TVK_SWEEP=1 and TVK_MODEL_SWEEP set)";
    std::vector<unsigned> seeds;
    for (unsigned seed = 0; seed < 10; ++seed)
        seeds.push_back(100 + 10 * static_cast<unsigned>(std::atoi(block)) + seed);
    PlaySeeds(seeds, 100);
}
