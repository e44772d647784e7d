// The whole bridge as the host drives it: tvkbridge is started as a process against the TVK sample
// database (a private odbc.ini names it; HOME and XDG_CONFIG_HOME lie in the test's folder), and its
// host lines, exit code and import folder are read back: the first run, an unchanged second run, a
// changed attendance code, a changed district or school, masked runs, the host's requests and the
// partial runs.
#include "samples/tvksampledatabase.h"
#include "support/programlauncher.h"
#include "support/programoutcome.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "support/sqlitefile.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

using testsupport::Sql;

const char *const kDsn = "TVKE2E";
const QString kRule = QString(91, '/');

// The export tables of a run in their fixed order: title and per-table file.
struct Table {
    const char *title;
    const char *file;
};
const Table kTables[] = {
    {"Attendance Codes", "AttCodes.rxf"},
    {"Student Doctor 1", "StudentDoctor1.rxf"},
    {"Student Doctor 1", "StudentDoctor2.rxf"},
    {"Student Guardian 1", "StudentGuardian1.rxf"},
    {"Student Guardian 2", "StudentGuardian2.rxf"},
    {"Student Emergency 1", "StudentEmerg1.rxf"},
    {"Student Emergency 2", "StudentEmerg2.rxf"},
    {"Student Contact Phone", "StudentConPhone.rxf"},
    {"Student Demographics", "Students.rxf"},
    {"Staff Demographics", "Staff.rxf"},
    {"Student Contacts", "StudentCon.rxf"},
    {"Student Phones", "StudentPhones.rxf"},
    {"Staff Phones", "StaffPhones.rxf"},
    {"Contact Phones", "ContactPhone.rxf"},
    {"Terms", "Terms.rxf"},
    {"Medical Condition Types", "MedCondTypes.rxf"},
    {"Student Medical Conditions", "StuMedCond.rxf"},
    {"Student Medical History", "StudentMedHist.rxf"},
    {"Student Hospital", "Hospital.rxf"},
    {"Student Immunizations", "StudentMedImmun.rxf"},
    {"Grade Scores", "GradeScores.rxf"},
    {"Grades", "StudentGrades.rxf"},
    {"Discipline Incident Types", "ConductInType.rxf"},
    {"Sections", "Sections.rxf"},
    {"Courses", "Courses.rxf"},
    {"Student Schedules", "StudentSched.rxf"},
    {"Section Schedules", "SectionSchedule.rxf"},
    {"Calendar", "Calendar.rxf"},
    {"Discipline Outcome Types", "ConductOutType.rxf"},
    {"Discipline", "ConductIncident.rxf"},
};

// The three sections of every update file: the daily rows, the period rows, the section rows.
const QString kAttColumns =
    "AttAttCodeRef\tAttAttReasonRef\tAttExcused\tAttAbs\tAttTardy\tAttTruant\tAttDiscipline";
struct SectionHead {
    QString title;
    QString header;
};
const SectionHead kUpdateSections[] = {
    {"Cached Daily Attendance", "AttStdRef\tAttDate\tAttTimeFrameRef\t" + kAttColumns},
    {"Cached Period Attendance", "AttStdRef\tAttDate\tAttPerRef\t" + kAttColumns},
    {"Cached Period Attendance", "AttStdRef\tAttDate\tAttSecRef\t" + kAttColumns},
};

const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

using Outcome = testsupport::ProgramOutcome;

QByteArray ReadFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lines of an export file, which must end every line in CR LF.
QStringList CrLfLines(const QString &path) {
    const QString text = QString::fromLatin1(ReadFile(path));
    EXPECT_TRUE(text.endsWith("\r\n")) << path.toStdString();
    QStringList lines = text.split("\r\n");
    lines.removeLast();
    for (const QString &line : lines)
        EXPECT_FALSE(line.contains('\n') || line.contains('\r')) << path.toStdString();
    return lines;
}

// One table of an update file: title, column line and record lines.
struct Section {
    QString title;
    QString header;
    QStringList rows;
};

// The sections of an update file, after checking the frame that every update file has.
std::vector<Section> ReadUpdateFile(const QString &path) {
    const QStringList lines = CrLfLines(path);
    std::vector<Section> sections;
    const int start = lines.indexOf("// Import Files and Headers");
    EXPECT_GT(start, 0);
    if (start <= 0 || start + 2 >= lines.size())
        return sections;
    EXPECT_EQ(lines[start - 1], kRule);
    EXPECT_EQ(lines[start + 1], "//");
    EXPECT_EQ(lines[start + 2], "");
    int i = start + 3;
    while (i < lines.size() && lines[i] != "//  Timing ") {
        Section section;
        section.title = lines[i].mid(3);
        EXPECT_TRUE(lines[i].startsWith("// ")) << lines[i].toStdString();
        if (++i >= lines.size())
            break;
        section.header = lines[i++];
        while (i < lines.size() && lines[i] != "*")
            section.rows << lines[i++];
        EXPECT_EQ(lines.value(i + 1), "")
            << "no empty line after the end marker of " << section.title.toStdString();
        i += 2;
        sections.push_back(section);
    }
    EXPECT_EQ(lines.size() - i, 5) << "timing block of " << path.toStdString();
    return sections;
}

std::string Quoted(const QString &text) { return "'" + text.toStdString() + "'"; }

// "mm/dd/yyyy" (the export's date format) as a TopSpeed day number.
long DayNumberOfExportDate(const QString &text) {
    const QStringList parts = text.split('/');
    TvkDate date;
    date.month = parts.value(0).toInt();
    date.day = parts.value(1).toInt();
    date.year = parts.value(2).toInt();
    return TvkDayNumber(date);
}

QString ReplaceField(const QString &line, int index, const QString &value) {
    QStringList fields = line.split('\t');
    fields[index] = value;
    return fields.join('\t');
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_database = m_dir.filePath("tvk.db").toStdString();
        WriteTvkSampleDatabase(m_database, TvkLayout::TopSpeed, TvkDate::Today());
        ASSERT_TRUE(testsupport::ProgramLauncher(m_dir.path())
                        .WriteSqliteDataSource(kDsn, QString::fromStdString(m_database)));
    }

    QString Import(const QString &name = "") const { return m_dir.filePath("import") + "/" + name; }

    // The connection and school options of the sample; a later option of the same name wins.
    QStringList Connection() const {
        const QString password = QString::fromLatin1(QByteArray(TvkSamplePassword).toHex().toUpper());
        return {"--dsn=" + QString(kDsn), QString("--user=") + TvkSampleUser, "--pwdencode=" + password};
    }
    QStringList RunArgs(const QStringList &extra = {}) const {
        return QStringList{"run", "--path=" + Import()} + Connection() +
               QStringList{QString("--district=") + TvkSampleDistrict,
                           QString("--school=") + TvkSampleSchool} +
               extra;
    }

    Outcome Start(const QStringList &args) {
        const testsupport::ProgramLauncher launcher(m_dir.path());
        return testsupport::ReadOutcome(launcher, launcher.Run(args));
    }

    QStringList UpdateFiles() const {
        return QDir(Import()).entryList({"Update *.RDU"}, QDir::Files, QDir::Name);
    }
    // Update files are named by the second of their run. Renaming the existing ones to older names
    // lets the next run follow at once and still be told apart; files aged before keep their names.
    void AgeUpdateFiles() const {
        const QString aged = "Update 200001010000";
        int n = UpdateFiles().filter(QRegularExpression("^" + aged)).size();
        for (const QString &name : UpdateFiles()) {
            if (!name.startsWith(aged)) {
                ASSERT_TRUE(
                    QDir(Import()).rename(name, aged + QString("%1.RDU").arg(n++, 2, 10, QChar('0'))));
            }
        }
    }
    QStringList TableFiles() const { return QDir(Import()).entryList({"*.rxf"}, QDir::Files, QDir::Name); }

    std::string Cache() const { return Import("Attendance/Attendance.db").toStdString(); }

    // A run after the first reads the rows created or changed since the last export, and the
    // sample's rows lie on its school days, which no window of a weekend or a holiday reaches. These
    // give the sample a row of a form changed today, its values as they were, so that the next
    // run's window reads that form on any day.
    void ChangeARowToday(const std::string &table, const std::string &form) {
        int changes = 0;
        Sql(m_database,
            "UPDATE " + table + " SET cng_Date=" + std::to_string(TvkDayNumber(TvkDate::Today())) +
                " WHERE rowid = (SELECT min(rowid) FROM " + table + " WHERE " + form + ")",
            &changes);
        ASSERT_EQ(changes, 1) << table << " " << form;
    }
    // Attendance by period and by section; a code "0" records no absence and gives no cache row.
    void ChangePeriodRowsToday() {
        ChangeARowToday("ATP", kByPeriod);
        ChangeARowToday("ATP", kBySection);
    }
    // The section rows were entered a week ago and not changed since: a first run reads them, the
    // window of a later one does not.
    void EnterSectionRowsAWeekAgo() {
        int changes = 0;
        Sql(m_database,
            "UPDATE ATP SET cre_Date=" + std::to_string(TvkDayNumber(TvkDate::Today().Plus(-7))) +
                ", cng_Date=0 WHERE " + kBySection,
            &changes);
        ASSERT_GT(changes, 0);
    }
    static constexpr const char *kByPeriod = "Cnum = '0' AND Code <> '0'";
    static constexpr const char *kBySection = "Cnum <> '0' AND Code <> '0'";

    // Every row of the update's sections reached the cache and is marked exported there, and the
    // cache holds no row that this update did not write: what the first run after a (changed)
    // configuration writes.
    void ExpectUpdateHoldsTheWholeCache(const std::vector<Section> &sections) {
        ASSERT_EQ(sections.size(), 3u);
        const int daily = sections[0].rows.size();
        const int period = sections[1].rows.size() + sections[2].rows.size();
        EXPECT_GT(daily, 0);
        EXPECT_GT(period, 0);
        EXPECT_EQ(Sql(Cache(), "SELECT count(*) FROM DAILY_ATT").at(0), std::to_string(daily));
        EXPECT_EQ(Sql(Cache(), "SELECT count(*) FROM PERIOD_ATT").at(0), std::to_string(period));
        for (const char *table : {"DAILY_ATT", "PERIOD_ATT"})
            EXPECT_EQ(Sql(Cache(), std::string("SELECT count(*) FROM ") + table +
                                       " WHERE oldcode IS NULL OR oldcode <> newcode")
                          .at(0),
                      "0")
                << table;
    }

    QTemporaryDir m_dir;
    std::string m_database;
};

// The RDU file's name stamp "YYYYMMDDHHNNSS" as the date of the run.
TvkDate StampDate(const QString &updateFile) {
    const QString stamp = updateFile.mid(7, 14);
    TvkDate date;
    date.year = stamp.mid(0, 4).toInt();
    date.month = stamp.mid(4, 2).toInt();
    date.day = stamp.mid(6, 2).toInt();
    return date;
}

QString StoredDate(const TvkDate &date) {
    return QString("%1-%2-%3").arg(date.day, 2, 10, QChar('0')).arg(kMonths[date.month - 1]).arg(date.year);
}

TEST_F(EndToEnd, FirstRunWritesTablesMasterFileUpdateStateAndStatus) {
    const Outcome run = Start(RunArgs());
    ASSERT_EQ(run.code, 0) << run.err.join('\n').toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.join('\n').toStdString();

    // Progress: the total of a first run counts what it reads after the total is sent: four
    // look-ups, thirty tables, then for each of the three attendance readers its title and one line
    // per window of at most a week from the school's first day to today, one line per section of
    // the update file, and the finish line. So the steps the host sees after "start_progress" end
    // exactly at the total; "Starting Execution..." comes before it.
    const TvkDate today = TvkDate::Today();
    const long first = TvkSampleSchoolYear(today).firstDay;
    const long span = TvkDayNumber(today) - first;
    const long windows = span <= 6 ? 1 : (span + 5) / 6;
    const long total = 4 + 30 + 3 * (1 + windows) + 3 + 1;
    ASSERT_GE(run.out.size(), 2 + 4 + 30 + 3);
    EXPECT_EQ(run.out.mid(2).filter(QRegularExpression("^inc_progress\\t")).size(), total);
    EXPECT_EQ(run.out[0], "inc_progress\tStarting Execution...");
    EXPECT_EQ(run.out[1], "start_progress\t" + QString::number(total));
    QStringList reading = {
        "inc_progress\tReading General Codes...", "inc_progress\tReading Student Inclusion...",
        "inc_progress\tReading Staff Inclusion...", "inc_progress\tReading Student Name List..."};
    for (const Table &table : kTables)
        reading << QString("inc_progress\tReading %1...").arg(table.title);
    EXPECT_EQ(run.out.mid(2, reading.size()), reading);
    EXPECT_EQ(run.out.mid(run.out.size() - 3),
              (QStringList{"inc_progress\tExport complete.", "end_progress", "bridge_complete"}));
    for (const QString &line : run.out.mid(2, run.out.size() - 4))
        EXPECT_TRUE(line.startsWith("inc_progress\t")) << line.toStdString();
    EXPECT_TRUE(run.logs.contains("Bridge Configuration Changed."));

    // The master file: header, pragma block, custom fields, one index entry per table, timing.
    const QStringList rde = CrLfLines(Import("TVK.RDE"));
    ASSERT_GT(rde.size(), 40);
    const QString title = rde[1].mid(3);
    const QStringList header = {kRule,
                                "// " + title,
                                "// Data Extractor",
                                "// 2.2.0.0",
                                rde[4],
                                "// ",
                                rde[6],
                                kRule,
                                "",
                                kRule,
                                kRule,
                                "",
                                kRule,
                                "// WARNING!",
                                "// This file is generated automatically by the " + title +
                                    "(Data Extractor) ",
                                "//  Do not edit this file directly. ",
                                kRule,
                                ""};
    EXPECT_EQ(rde.mid(0, header.size()), header);
    EXPECT_TRUE(QRegularExpression("^// Generated : [A-Z][a-z]{2} \\d\\d, \\d{4} \\d{1,2}:\\d\\d:\\d\\d$")
                    .match(rde[6])
                    .hasMatch())
        << rde[6].toStdString();
    QStringList pragmas = rde.mid(header.size(), 20);
    const QRegularExpression exportDate("^#pragma exportdate \"\\d\\d/\\d\\d/\\d{4}\"$");
    EXPECT_TRUE(exportDate.match(pragmas.value(2)).hasMatch()) << pragmas.value(2).toStdString();
    pragmas[2] = "#pragma exportdate <today>";
    EXPECT_EQ(pragmas.join("\r\n") + "\r\n", "#pragma creator \"tvk\" \"2.2.0.0\"\r\n\r\n"
                                             "#pragma exportdate <today>\r\n\r\n"
                                             "#pragma nameformat \"L, F M\"\r\n\r\n"
                                             "#pragma dateformat \"mm/dd/yyyy\"\r\n\r\n"
                                             "#pragma timeformat \"HH:NN:SS AA\"\r\n\r\n"
                                             "#pragma datetimeformat \"mm/dd/yyyy HH:NN:SS AA\"\r\n\r\n"
                                             "#pragma attendancedoesntcreatedates\r\n\r\n"
                                             "#pragma termsarebins\r\n\r\n"
                                             "#pragma quotes '\" '\" '\r\n\r\n"
                                             "#pragma minversion \"7.5.0.0\"\r\n\r\n");
    const int custom = header.size() + 20;
    EXPECT_EQ(rde.mid(custom, 4), (QStringList{kRule, "// Custom Fields ", "//", ""}));
    const int index = rde.indexOf("// Import Files and Headers");
    ASSERT_GT(index, custom);
    EXPECT_EQ(rde[index - 1], kRule);
    EXPECT_EQ(rde[index - 2], "");
    EXPECT_EQ(rde.mid(index + 1, 2), (QStringList{"//", ""}));
    int line = index + 3;
    for (const Table &table : kTables) {
        SCOPED_TRACE(table.file);
        ASSERT_LT(line + 4, rde.size());
        EXPECT_EQ(rde[line], QString("// ") + table.title);
        EXPECT_FALSE(rde[line + 1].isEmpty());
        EXPECT_EQ(rde[line + 2], QString("#include \"%1\"").arg(table.file));
        EXPECT_EQ(rde.mid(line + 3, 2), (QStringList{"*", ""}));
        EXPECT_TRUE(QFileInfo(Import(table.file)).isFile());
        line += 5;
    }
    ASSERT_EQ(rde.size(), line + 5);
    EXPECT_EQ(rde[line], "//  Timing ");
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(QRegularExpression("^//  (Start|End|Difference): \\d{1,2}:\\d\\d:\\d\\d$")
                        .match(rde[line + i])
                        .hasMatch())
            << rde[line + i].toStdString();
    EXPECT_EQ(rde[line + 4], "");
    // The 30 table files and nothing else: the attendance goes into the update file.
    QStringList expectedFiles;
    for (const Table &table : kTables)
        expectedFiles << table.file;
    expectedFiles.sort();
    EXPECT_EQ(TableFiles(), expectedFiles);

    // The update file carries the attendance that the cache now holds, each row a source row.
    const QStringList updates = UpdateFiles();
    ASSERT_EQ(updates.size(), 1);
    EXPECT_TRUE(QRegularExpression("^Update \\d{14}\\.RDU$").match(updates[0]).hasMatch());
    const std::vector<Section> sections = ReadUpdateFile(Import(updates[0]));
    ASSERT_EQ(sections.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sections[i].title, kUpdateSections[i].title);
        EXPECT_EQ(sections[i].header, kUpdateSections[i].header);
    }
    ExpectUpdateHoldsTheWholeCache(sections);
    for (const QString &row : sections[0].rows) {
        const QStringList f = row.split('\t');
        ASSERT_EQ(f.size(), 10) << row.toStdString();
        EXPECT_EQ(f[2], "") << row.toStdString();
        const std::string where = " FROM ATX WHERE Snum=" + Quoted(f[0]) +
                                  " AND Date=" + std::to_string(DayNumberOfExportDate(f[1])) +
                                  " AND Code=" + Quoted(f[3]);
        EXPECT_EQ(Sql(m_database, "SELECT count(*)" + where).at(0), "1") << row.toStdString();
        const std::string excused = Sql(m_database, "SELECT Atype" + where).at(0) == "E" ? "Y" : "N";
        EXPECT_EQ(f[5].toStdString(), excused) << row.toStdString();
    }
    EXPECT_EQ(CrLfLines(Import(updates[0])).filter(QRegularExpression("^#pragma update \"\\d{14}\"$")).size(),
              1);

    // The state file: its fourteen entries in byte order, then the two masking settings; the dates one
    // day before the export.
    const TvkDate runDate = StampDate(updates[0]);
    const QString yesterday = StoredDate(runDate.Plus(-1));
    const QStringList config = CrLfLines(Import("SchoolConfig.xml"));
    struct Entry {
        const char *element;
        const char *attribute;
        QString value; // a regular expression
    };
    const Entry entries[] = {
        {"GlobalFolder", "GlobalFolderValue", ""},
        {"LastBridgeLogLevel", "LastBridgeLogLevelValue", "7"},
        {"LastBridgeVersion", "LastBridgeVersionValue", "2\\.2\\.0\\.0"},
        {"LastDSN", "LastDSNValue", kDsn},
        {"LastDistrict", "LastDistrictValue", TvkSampleDistrict},
        {"LastMasterFile", "LastMasterFileValue", ""},
        {"LastMasterFolder", "LastMasterFolderValue", ""},
        {"LastSchoolNumber", "LastSchoolNumberValue", QString("'%1'").arg(TvkSampleSchool)},
        {"LastSchoolYear", "LastSchoolYearValue", QString::number(TvkSchoolYearLabel(runDate))},
        {"LastSecurityFile", "LastSecurityFileValue", ""},
        {"OverlapInDays", "OverlapValue", "\\d*"},
        {"UpdateDate", "UpdateDateValue", yesterday},
        {"UpdateDateTime", "UpdateDateTimeValue", yesterday + " \\d{1,2}:\\d\\d:\\d\\d"},
        {"ZEP", "ZEPValue", ""},
        {"LastMaskStaff", "LastMaskStaffValue", ""},
        {"LastMaskStudents", "LastMaskStudentsValue", ""},
    };
    ASSERT_EQ(config.size(), 18);
    EXPECT_EQ(config.first(), "<SchoolConfig>");
    EXPECT_EQ(config.last(), "</SchoolConfig>");
    for (size_t i = 0; i < std::size(entries); ++i) {
        const Entry &e = entries[i];
        const QString pattern = QString("^<%1 %2=\"%3\"/>$").arg(e.element, e.attribute, e.value);
        EXPECT_TRUE(QRegularExpression(pattern).match(config[int(i) + 1]).hasMatch())
            << config[int(i) + 1].toStdString() << " does not match " << pattern.toStdString();
    }

    // Status files for the host.
    EXPECT_TRUE(QRegularExpression("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\tSucceeded\tSucceeded\r\n$")
                    .match(QString::fromLatin1(ReadFile(Import("Data ExtractorStatus.tmp"))))
                    .hasMatch());
    EXPECT_EQ(ReadFile(Import("finished_bridge.tmp")), "finished\r\n");
    EXPECT_TRUE(QRegularExpression("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\tExtract Running\r\n$")
                    .match(QString::fromLatin1(ReadFile(Import("BridgeStatus.tmp"))))
                    .hasMatch());
    EXPECT_FALSE(QFileInfo::exists(Import("finished.tmp")));
}

// Every text value of every table of a SQLite file, with the table and column it came from.
struct CachedValue {
    std::string where;
    QString value;
};
std::vector<CachedValue> EveryCachedValue(const std::string &file) {
    std::vector<CachedValue> values;
    for (const std::string &table : Sql(file, "SELECT name FROM sqlite_master WHERE type = 'table'")) {
        sqlite3 *db = nullptr;
        sqlite3_stmt *statement = nullptr;
        const std::string sql = "SELECT * FROM \"" + table + "\"";
        if (sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
            sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                for (int i = 0; i < sqlite3_column_count(statement); ++i)
                    if (const unsigned char *text = sqlite3_column_text(statement, i))
                        values.push_back({table + "." + sqlite3_column_name(statement, i),
                                          QString::fromLatin1(reinterpret_cast<const char *>(text))});
        } else {
            ADD_FAILURE() << "cannot read " << table;
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }
    return values;
}

// Masked runs, without and with an inactive date: no field of any file of the import folder (the
// table files, the master file, the update file) and no value of the attendance cache holds a
// stored student or staff key, whole or as the first part of a compound key; and every student or
// staff reference holds a key of Students.rxf or Staff.rxf, or nothing.
TEST_F(EndToEnd, MaskedRunsWriteNoStoredKeyAnywhere) {
    QStringList storedKeys;
    for (const char *sql : {"SELECT Snum FROM STU", "SELECT Tnum FROM TEA"})
        for (const std::string &key : Sql(m_database, sql))
            storedKeys << QString::fromStdString(key);
    ASSERT_EQ(storedKeys.size(), 25);
    auto isStoredKey = [&](const QString &value) {
        for (const QString &key : storedKeys)
            if (value == key || value.startsWith(key + "_"))
                return true;
        return false;
    };

    const TvkDate inactive = TvkDate::Today().Plus(-30);
    const QString inactiveDate = QString("%1/%2/%3")
                                     .arg(inactive.month, 2, 10, QChar('0'))
                                     .arg(inactive.day, 2, 10, QChar('0'))
                                     .arg(inactive.year);
    struct Case {
        QStringList extra;
        // Substitute keys of students that Students.rxf must and must not hold.
        QStringList included, excluded;
    };
    const Case cases[] = {
        // 1004 leaves tomorrow, 1005 left today, 1006 and 1018 are flagged, 1008 left two months ago.
        {{}, {"S-7701", "S-7704"}, {"S-7705", "S-7706", "S-7708", "S-7718"}},
        // With the date 30 days ago: 1005 is in again; the flagged students without a withdrawal
        // date and the one who left before the date stay out (their attendance is read, then left
        // out).
        {{"--inactivedate=" + inactiveDate}, {"S-7701", "S-7704", "S-7705"}, {"S-7706", "S-7708", "S-7718"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extra.join(" ").toStdString());
        QDir(Import()).removeRecursively();
        const Outcome run = Start(RunArgs(QStringList{"--maskstu=Alt_Num", "--maskstaff=Alt_Num"} + c.extra));
        ASSERT_EQ(run.code, 0) << run.err.join('\n').toStdString();

        // The columns of each table file by the master file's entries.
        const QStringList rde = CrLfLines(Import("TVK.RDE"));
        QMap<QString, QStringList> columns;
        for (int i = 2; i < rde.size(); ++i)
            if (rde[i].startsWith("#include \""))
                columns[rde[i].mid(10, rde[i].size() - 11)] = rde[i - 1].split('\t');
        QMap<QString, QList<QStringList>> rows;
        // Every file of the import folder but the cache, which is read through SQLite below: the
        // table files, the master file, the update file and the state and status files.
        EXPECT_EQ(TableFiles().size(), 30);
        EXPECT_EQ(UpdateFiles().size(), 1);
        int scanned = 0;
        for (QDirIterator it(Import(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            const QString path = it.next();
            const QString file = QFileInfo(path).fileName();
            if (file.startsWith("Attendance.db"))
                continue;
            ++scanned;
            for (QString line : QString::fromLatin1(ReadFile(path)).split('\n')) {
                if (line.endsWith('\r'))
                    line.chop(1);
                if (line.startsWith("//") || line.isEmpty())
                    continue;
                const QStringList fields = line.split('\t');
                rows[file] << fields;
                for (const QString &field : fields)
                    EXPECT_FALSE(isStoredKey(field)) << file.toStdString() << ": " << line.toStdString();
            }
        }
        EXPECT_GE(scanned, 32);
        int cached = 0;
        for (const CachedValue &v : EveryCachedValue(Cache())) {
            ++cached;
            EXPECT_FALSE(isStoredKey(v.value)) << v.where << ": " << v.value.toStdString();
        }
        EXPECT_GT(cached, 0);

        // References name keys.
        QStringList studentKeys, staffKeys;
        for (const QStringList &r : rows["Students.rxf"])
            studentKeys << r.value(columns["Students.rxf"].indexOf("StdKey"));
        for (const QStringList &r : rows["Staff.rxf"])
            staffKeys << r.value(columns["Staff.rxf"].indexOf("StaffKey"));
        EXPECT_EQ(staffKeys.size(), 5);
        for (const QString &key : c.included)
            EXPECT_TRUE(studentKeys.contains(key)) << key.toStdString();
        for (const QString &key : c.excluded)
            EXPECT_FALSE(studentKeys.contains(key)) << key.toStdString();
        int references = 0;
        for (auto table = columns.cbegin(); table != columns.cend(); ++table) {
            for (int k = 0; k < table.value().size(); ++k) {
                const QString &name = table.value()[k];
                const bool student = name == "StdKey" || name.endsWith("StdRef");
                const bool staff =
                    name == "StaffKey" || name.endsWith("StaffRef") || name == "StdHRTeacherRef";
                for (const QStringList &r : rows[table.key()]) {
                    const QString value = r.value(k);
                    if (name == "CndOutKey") {
                        EXPECT_TRUE(studentKeys.contains(value.section('_', 0, 0)) || value.startsWith('_'))
                            << value.toStdString();
                    }
                    if (!student && !staff)
                        continue;
                    ++references;
                    EXPECT_TRUE(value.isEmpty() || (student ? studentKeys : staffKeys).contains(value))
                        << table.key().toStdString() << " " << name.toStdString() << ": "
                        << value.toStdString();
                }
            }
        }
        EXPECT_GT(references, 100);
        const std::vector<Section> sections = ReadUpdateFile(Import(UpdateFiles().value(0)));
        ASSERT_EQ(sections.size(), 3u);
        for (const Section &section : sections)
            for (const QString &row : section.rows)
                EXPECT_TRUE(studentKeys.contains(row.section('\t', 0, 0))) << row.toStdString();
    }
}

TEST_F(EndToEnd, UnchangedSecondRunWritesAnUpdateWithoutRows) {
    ChangePeriodRowsToday();
    ASSERT_EQ(Start(RunArgs()).code, 0);
    AgeUpdateFiles();
    const QByteArray attCodes = ReadFile(Import("AttCodes.rxf"));
    const Outcome second = Start(RunArgs());
    ASSERT_EQ(second.code, 0) << second.err.join('\n').toStdString();
    EXPECT_TRUE(second.logs.contains("Bridge Configuration Did Not Change."));
    EXPECT_FALSE(second.logs.contains("Bridge Configuration Changed."));
    // The last export was yesterday as stored, so each attendance reader reads one window: 34
    // lines of the look-ups and tables, three titles, three windows, three update-file sections and
    // the finish line, all after the total.
    EXPECT_EQ(second.out.value(1), "start_progress\t44");
    EXPECT_EQ(second.out.mid(2).filter(QRegularExpression("^inc_progress\\t")).size(), 44);
    EXPECT_EQ(second.out.mid(second.out.size() - 3),
              (QStringList{"inc_progress\tExport complete.", "end_progress", "bridge_complete"}));

    const QStringList updates = UpdateFiles();
    ASSERT_EQ(updates.size(), 2);
    const std::vector<Section> sections = ReadUpdateFile(Import(updates[1]));
    ASSERT_EQ(sections.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sections[i].title, kUpdateSections[i].title);
        EXPECT_EQ(sections[i].header, kUpdateSections[i].header);
        EXPECT_TRUE(sections[i].rows.isEmpty()) << sections[i].rows.join('\n').toStdString();
    }
    // The user-owned codes file is not written again.
    EXPECT_EQ(ReadFile(Import("AttCodes.rxf")), attCodes);
}

TEST_F(EndToEnd, ChangedAttendanceCodeReachesTheNextUpdateAlone) {
    ChangePeriodRowsToday();
    ASSERT_EQ(Start(RunArgs()).code, 0);
    const std::vector<Section> first = ReadUpdateFile(Import(UpdateFiles().value(0)));
    ASSERT_EQ(first.size(), 3u);
    ASSERT_FALSE(first[0].rows.isEmpty());

    // The source changes one daily record's code and records the change date, as TVK does.
    const QString row = first[0].rows.first();
    const QStringList f = row.split('\t');
    const QString code = f[3] == "E" ? "A" : "E";
    int changes = 0;
    Sql(m_database,
        "UPDATE ATX SET Code=" + Quoted(code) +
            ", cng_Date=" + std::to_string(TvkDayNumber(TvkDate::Today())) + " WHERE Snum=" + Quoted(f[0]) +
            " AND Date=" + std::to_string(DayNumberOfExportDate(f[1])),
        &changes);
    ASSERT_EQ(changes, 1);
    AgeUpdateFiles();

    const Outcome second = Start(RunArgs());
    ASSERT_EQ(second.code, 0) << second.err.join('\n').toStdString();
    const QStringList updates = UpdateFiles();
    ASSERT_EQ(updates.size(), 2);
    const std::vector<Section> sections = ReadUpdateFile(Import(updates[1]));
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].rows, QStringList{ReplaceField(row, 3, code)});
    EXPECT_TRUE(sections[1].rows.isEmpty());
    EXPECT_TRUE(sections[2].rows.isEmpty());
}

// An update file holds a table for each header name its reads stored a row under, so an unchanged
// run writes the table of section rows, empty, only when its window read section rows.
TEST_F(EndToEnd, AnUnchangedRunWritesTheSectionTableOnlyWhenItsWindowReadSectionRows) {
    struct Case {
        const char *name;
        bool sectionRowsInWindow;
        size_t sections; // the first sections of kUpdateSections the update file holds
    };
    const Case cases[] = {
        {"no section rows in the window", false, 2},
        {"section rows in the window", true, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(Import()).removeRecursively();
        WriteTvkSampleDatabase(m_database, TvkLayout::TopSpeed, TvkDate::Today());
        ChangeARowToday("ATP", kByPeriod);
        if (c.sectionRowsInWindow)
            ChangeARowToday("ATP", kBySection);
        else
            EnterSectionRowsAWeekAgo();
        const Outcome first = Start(RunArgs());
        ASSERT_EQ(first.code, 0) << first.err.join('\n').toStdString();
        const std::vector<Section> all = ReadUpdateFile(Import(UpdateFiles().value(0)));
        ASSERT_EQ(all.size(), 3u);
        ASSERT_FALSE(all[2].rows.isEmpty()) << "the first run reads the section rows";
        AgeUpdateFiles();

        const Outcome second = Start(RunArgs());
        ASSERT_EQ(second.code, 0) << second.err.join('\n').toStdString();
        const std::vector<Section> sections = ReadUpdateFile(Import(UpdateFiles().value(1)));
        ASSERT_EQ(sections.size(), c.sections);
        for (size_t i = 0; i < sections.size(); ++i) {
            EXPECT_EQ(sections[i].title, kUpdateSections[i].title);
            EXPECT_EQ(sections[i].header, kUpdateSections[i].header);
            EXPECT_TRUE(sections[i].rows.isEmpty()) << sections[i].rows.join('\n').toStdString();
        }
    }
}

TEST_F(EndToEnd, ChangedDistrictOrSchoolDiscardsTheStateAndExportsEverythingAgain) {
    struct Case {
        const char *option;
        const char *value;
        const char *changeLine;
        int configLine; // the line of SchoolConfig.xml that records the option
        const char *stored;
    };
    const Case cases[] = {
        {"district", "13", "District Changed. Old=12 new=13", 5, "<LastDistrict LastDistrictValue=\"13\"/>"},
        {"school", "102", "School Changed. Old='101' new='102'", 8,
         "<LastSchoolNumber LastSchoolNumberValue=\"'102'\"/>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        QDir(Import()).removeRecursively();
        ASSERT_EQ(Start(RunArgs()).code, 0);
        const std::vector<Section> first = ReadUpdateFile(Import(UpdateFiles().value(0)));
        AgeUpdateFiles();
        // Folders of earlier attendance exports that depend on the configuration.
        for (const char *folder : {"DAT/x", "AATP1", "AATD"})
            ASSERT_TRUE(QDir().mkpath(Import(folder)));

        const Outcome changed = Start(RunArgs({QString("--%1=%2").arg(c.option, c.value)}));
        ASSERT_EQ(changed.code, 0) << changed.err.join('\n').toStdString();
        EXPECT_TRUE(changed.logs.contains(c.changeLine))
            << changed.logs.filter("Changed").join('\n').toStdString();
        EXPECT_TRUE(changed.logs.contains("Bridge Configuration Changed."));
        for (const char *folder : {"DAT", "AATP1", "AATD"})
            EXPECT_FALSE(QFileInfo::exists(Import(folder))) << folder;

        // Only this run's update file is left, and it holds the whole cache again.
        const QStringList updates = UpdateFiles();
        ASSERT_EQ(updates.size(), 1);
        const std::vector<Section> again = ReadUpdateFile(Import(updates[0]));
        ExpectUpdateHoldsTheWholeCache(again);
        if (QString(c.option) == "district") {
            // The district selects no data: the same rows as the very first run.
            ASSERT_EQ(again.size(), first.size());
            for (size_t i = 0; i < again.size(); ++i) {
                QStringList a = again[i].rows, b = first[i].rows;
                a.sort();
                b.sort();
                EXPECT_EQ(a, b);
            }
        }
        EXPECT_EQ(CrLfLines(Import("SchoolConfig.xml")).value(c.configLine), c.stored);
        EXPECT_TRUE(QFileInfo(Import("TVK.RDE")).isFile());
    }
}

// A working copy's .svn folder in an attendance folder stays when the configuration changes, as
// every dot-named folder does, and fails neither that run nor the next ones.
TEST_F(EndToEnd, ConfigurationChangeLeavesDotFoldersAndSucceeds) {
    ASSERT_EQ(Start(RunArgs()).code, 0);
    for (const char *file : {"PAT/.svn/entries", "PAT/week.txt", "AATP1/.git/HEAD", "AATP1/x.txt"}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(Import(file)).path()));
        QFile out(Import(file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file);
    }
    AgeUpdateFiles();
    for (const char *district : {"13", "12"}) {
        SCOPED_TRACE(district);
        const Outcome changed = Start(RunArgs({QString("--district=") + district}));
        ASSERT_EQ(changed.code, 0) << changed.err.join('\n').toStdString();
        EXPECT_TRUE(changed.logs.contains("Bridge Configuration Changed."));
        EXPECT_EQ(ReadFile(Import("PAT/.svn/entries")), "PAT/.svn/entries");
        EXPECT_EQ(ReadFile(Import("AATP1/.git/HEAD")), "AATP1/.git/HEAD");
        EXPECT_FALSE(QFileInfo::exists(Import("PAT/week.txt")));
        EXPECT_FALSE(QFileInfo::exists(Import("AATP1/x.txt")));
        EXPECT_EQ(UpdateFiles().size(), 1);
        AgeUpdateFiles();
    }
}

// The schema log of a first run asks nothing of a database type without a schema query, so the run's
// log file holds no driver error for it.
TEST_F(EndToEnd, FirstRunLogsNoSchemaQueryError) {
    ASSERT_EQ(Start(RunArgs()).code, 0);
    const QStringList logs = QDir(Import()).entryList({"*.log"}, QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    const QByteArray log = ReadFile(Import(logs[0]));
    EXPECT_TRUE(log.contains("Logging Schema: no schema query for this database type."));
    EXPECT_FALSE(log.contains("Invalid string or buffer length"));
}

// Every file below the import folder but the status files and the log, which each run rewrites:
// the state file, the cache, the update files, the table files and the master file.
QMap<QString, QByteArray> FolderBytes(const QString &folder) {
    QMap<QString, QByteArray> files;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        if (path.endsWith(".tmp") || path.endsWith(".log"))
            continue;
        files[QDir(folder).relativeFilePath(path)] = ReadFile(path);
    }
    return files;
}

void ExpectSameFiles(const QMap<QString, QByteArray> &now, const QMap<QString, QByteArray> &before) {
    EXPECT_EQ(now.keys(), before.keys());
    for (auto file = before.cbegin(); file != before.cend(); ++file)
        EXPECT_TRUE(now.value(file.key()) == file.value()) << file.key().toStdString() << " changed";
}

// A night the database cannot be reached (its file moved away, with and without NoCreat, or the data
// source mistyped): the run fails with the driver's message before the writer compares the
// configuration, and the folder keeps every byte, whatever the run was to read. The next good run
// finds its state as it was.
TEST_F(EndToEnd, UnreachableDatabaseLeavesTheFolderByteForByte) {
    ASSERT_EQ(Start(RunArgs()).code, 0);
    const QMap<QString, QByteArray> before = FolderBytes(Import());
    for (const char *file : {"SchoolConfig.xml", "Attendance/Attendance.db", "TVK.RDE", "Students.rxf"})
        ASSERT_TRUE(before.contains(file)) << file;
    ASSERT_EQ(UpdateFiles().size(), 1);

    const testsupport::ProgramLauncher launcher(m_dir.path());
    const QString database = QString::fromStdString(m_database);
    const QString away = database + ".away";
    struct Case {
        const char *name;
        bool moved;
        bool noCreate;
        const char *dsn;
        const char *error;  // the start of the run's error line
        const char *driver; // what the driver said, within it
    };
    const Case cases[] = {
        // The driver creates an empty database where the file was: it connects, and STU is missing.
        {"moved away", true, false, kDsn,
         "Could not read the table STU of the data source \"TVKE2E\": ", "no such table: stu"},
        {"moved away, NoCreat=1", true, true, kDsn,
         "Could not connect to the data source \"TVKE2E\": ", "connect failed"},
        {"data source mistyped", false, false, "TVKE2X",
         "Could not connect to the data source \"TVKE2X\": ", "Data source name not found"},
    };
    for (const Case &c : cases) {
        for (const QStringList &flags : {QStringList{}, QStringList{"--demo"}, QStringList{"--att"}}) {
            SCOPED_TRACE(std::string(c.name) + " " + flags.join(' ').toStdString());
            ASSERT_TRUE(launcher.WriteSqliteDataSource(kDsn, database, c.noCreate));
            if (c.moved) {
                ASSERT_TRUE(QFile::rename(database, away));
            }
            const Outcome run = Start(RunArgs(flags + QStringList{QString("--dsn=") + c.dsn}));
            if (c.moved) {
                QFile::remove(database);
                ASSERT_TRUE(QFile::rename(away, database));
            }
            EXPECT_EQ(run.code, 1);
            const QStringList errors = run.logs.filter(c.error);
            ASSERT_EQ(errors.size(), 1) << run.logs.join('\n').toStdString();
            EXPECT_TRUE(errors[0].startsWith(c.error)) << errors[0].toStdString();
            EXPECT_TRUE(errors[0].contains(c.driver)) << errors[0].toStdString();
            EXPECT_FALSE(run.logs.contains("Starting RDE Writer"));
            EXPECT_TRUE(run.logs.filter("Changed").isEmpty())
                << run.logs.filter("Changed").join('\n').toStdString();
            EXPECT_FALSE(run.out.contains("end_progress"));
            ExpectSameFiles(FolderBytes(Import()), before);
        }
    }

    ASSERT_TRUE(launcher.WriteSqliteDataSource(kDsn, database));
    const Outcome back = Start(RunArgs());
    ASSERT_EQ(back.code, 0) << back.err.join('\n').toStdString();
    EXPECT_TRUE(back.logs.contains("Bridge Configuration Did Not Change."));
    EXPECT_EQ(UpdateFiles().size(), 2);

    // A database that answers without a current school year is no failure: the run goes on with an
    // empty year, which differs from the stored one.
    Sql(m_database, "DROP TABLE PTM");
    Sql(m_database, "DROP TABLE CAL");
    const Outcome noYear = Start(RunArgs());
    EXPECT_EQ(noYear.code, 0) << noYear.err.join('\n').toStdString();
    EXPECT_TRUE(
        noYear.logs.contains(QString("Year Changed. Old=%1 new=").arg(TvkSchoolYearLabel(TvkDate::Today()))))
        << noYear.logs.filter("Changed").join('\n').toStdString();
}

// Masking switched on after unmasked runs is a change of the configuration: afterwards no update file
// of the folder and no row of the cache holds a stored student key, also when the cache is kept in a
// global folder whose consumer took its tables an hour ago. Switching it off again is a change too.
TEST_F(EndToEnd, MaskingSwitchIsAConfigurationChangeThatLeavesNoStoredKey) {
    QStringList storedKeys;
    for (const std::string &key : Sql(m_database, "SELECT Snum FROM STU"))
        storedKeys << QString::fromStdString(key);
    ASSERT_FALSE(storedKeys.isEmpty());
    auto storedKeyIn = [&](const QString &text) {
        for (const QString &field : text.split(QRegularExpression("[\t\r\n]")))
            for (const QString &key : storedKeys)
                if (field == key || field.startsWith(key + "_"))
                    return field;
        return QString();
    };

    for (int run = 0; run < 2; ++run) {
        const Outcome unmasked = Start(RunArgs());
        ASSERT_EQ(unmasked.code, 0) << unmasked.err.join('\n').toStdString();
        EXPECT_TRUE(unmasked.logs.contains(run == 0 ? "Bridge Configuration Changed."
                                                    : "Bridge Configuration Did Not Change."));
        AgeUpdateFiles();
        if (run == 0) {
            // The state file as a version before the masking settings wrote it: the second run finds
            // its configuration unchanged.
            QStringList lines = CrLfLines(Import("SchoolConfig.xml"));
            ASSERT_EQ(lines.size(), 18);
            ASSERT_TRUE(lines[15].startsWith("<LastMaskStaff ") &&
                        lines[16].startsWith("<LastMaskStudents "));
            lines.erase(lines.begin() + 15, lines.begin() + 17);
            QFile file(Import("SchoolConfig.xml"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write((lines.join("\r\n") + "\r\n").toLatin1());
        }
    }
    ASSERT_FALSE(storedKeyIn(QString::fromLatin1(ReadFile(Import(UpdateFiles().value(0))))).isEmpty());

    // The global folder holds the unmasked runs' cache, taken by its consumer an hour ago, and the
    // state file names it.
    const QString global = m_dir.filePath("global");
    ASSERT_TRUE(QDir().mkpath(global + "/Attendance"));
    const std::string globalCache = (global + "/Attendance/Attendance.db").toStdString();
    ASSERT_TRUE(QFile::copy(Import("Attendance/Attendance.db"), QString::fromStdString(globalCache)));
    const std::string taken =
        QDateTime::currentDateTime().addSecs(-3600).toString("yyyy-MM-dd hh:mm:ss.zzz").toStdString();
    Sql(globalCache, "CREATE TABLE UPDATECONFIG (ELEMENT, UPDATED)");
    Sql(globalCache,
        "INSERT INTO UPDATECONFIG VALUES ('DAILY_ATT', '" + taken + "'), ('PERIOD_ATT', '" + taken + "')");
    QByteArray state = ReadFile(Import("SchoolConfig.xml"));
    ASSERT_TRUE(state.contains("<GlobalFolder GlobalFolderValue=\"\"/>"));
    state.replace("<GlobalFolder GlobalFolderValue=\"\"/>",
                  "<GlobalFolder GlobalFolderValue=\"" + (global + "/").toUtf8() + "\"/>");
    {
        QFile file(Import("SchoolConfig.xml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(state);
    }

    const Outcome masked = Start(RunArgs({"--maskstu=Alt_Num"}));
    ASSERT_EQ(masked.code, 0) << masked.err.join('\n').toStdString();
    EXPECT_EQ(masked.logs.filter("Changed."),
              (QStringList{"Student Mask Changed. Old= new=Alt_Num", "Bridge Configuration Changed."}));
    ASSERT_EQ(UpdateFiles().size(), 1);
    for (const QString &name : UpdateFiles())
        EXPECT_EQ(storedKeyIn(QString::fromLatin1(ReadFile(Import(name)))), "") << name.toStdString();
    // The run went on in the global cache; the import folder's own is gone.
    EXPECT_FALSE(QFileInfo::exists(Import("Attendance/Attendance.db")));
    int cached = 0;
    for (const CachedValue &v : EveryCachedValue(globalCache)) {
        ++cached;
        EXPECT_EQ(storedKeyIn(v.value), "") << v.where;
    }
    EXPECT_GT(cached, 0);
    EXPECT_EQ(CrLfLines(Import("SchoolConfig.xml")).mid(15, 2),
              (QStringList{"<LastMaskStaff LastMaskStaffValue=\"\"/>",
                           "<LastMaskStudents LastMaskStudentsValue=\"Alt_Num\"/>"}));

    AgeUpdateFiles();
    const Outcome again = Start(RunArgs());
    ASSERT_EQ(again.code, 0) << again.err.join('\n').toStdString();
    EXPECT_EQ(again.logs.filter("Changed."),
              (QStringList{"Student Mask Changed. Old=Alt_Num new=", "Bridge Configuration Changed."}));
    EXPECT_EQ(UpdateFiles().size(), 1);
}

TEST_F(EndToEnd, HostRequestsAndPartialRuns) {
    const Outcome test = Start(QStringList{"test", "--group=connection"} + Connection());
    EXPECT_EQ(test.code, 0);
    EXPECT_TRUE(test.out.contains("test\tconnection\tsuccess\tConnection Successful."))
        << test.out.join('\n').toStdString();

    const Outcome districts = Start(QStringList{"params", "--paramkey=district"} + Connection());
    EXPECT_EQ(districts.code, 0);
    EXPECT_EQ(
        districts.out.filter(QRegularExpression("^district_list\t")),
        QStringList{
            QString("district_list\tdistrict\t%1\tMillbrook City Schools (%1)\t").arg(TvkSampleDistrict)});

    // Tables only: the master file and the table files, no update file and no cache.
    const Outcome demo = Start(RunArgs({"--demo"}));
    ASSERT_EQ(demo.code, 0) << demo.err.join('\n').toStdString();
    EXPECT_EQ(demo.out.value(1), "start_progress\t35");
    EXPECT_EQ(demo.out.mid(2).filter(QRegularExpression("^inc_progress\\t")).size(), 35);
    EXPECT_TRUE(QFileInfo(Import("TVK.RDE")).isFile());
    EXPECT_EQ(TableFiles().size(), int(std::size(kTables)));
    EXPECT_TRUE(UpdateFiles().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Import("Attendance")));
    EXPECT_TRUE(demo.out.filter("Attendance (").isEmpty());

    // Attendance only, into a fresh folder: an update file with rows, no master or table file.
    QDir(Import()).removeRecursively();
    const Outcome att = Start(RunArgs({"--att"}));
    ASSERT_EQ(att.code, 0) << att.err.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(Import("TVK.RDE")));
    EXPECT_TRUE(TableFiles().isEmpty()) << TableFiles().join(' ').toStdString();
    ASSERT_EQ(UpdateFiles().size(), 1);
    ExpectUpdateHoldsTheWholeCache(ReadUpdateFile(Import(UpdateFiles()[0])));
    EXPECT_FALSE(att.out.contains("inc_progress\tReading Student Demographics..."));
    EXPECT_EQ(att.out.mid(att.out.size() - 3),
              (QStringList{"inc_progress\tExport complete.", "end_progress", "bridge_complete"}));
}

} // namespace
