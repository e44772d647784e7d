// Generator of a small TVK sample database as a SQLite file, in either column layout of the TVK
// schema, with data placed around a given "today" so that any run finds a current school year.
//
// TopSpeed value forms used throughout: a date is a day number whose day 0 is 1800-12-28 (day 4 is
// 1801-01-01), a time is hundredths of a second after midnight plus one (so 10:00:00 is 3600001),
// and 0 stands for "no value" in both.
#pragma once

#include <string>

// The two layouts of the TVK schema. TopSpeed: array columns named "Name$1", code descriptions in
// "desc$". Sql: array columns named "Name_1" (or with two digits, "Name_01", in the arrays that the
// SQL form writes that way), descriptions in "desc".
enum class TvkLayout { TopSpeed, Sql };

struct TvkDate {
    int year = 1800;
    int month = 12;
    int day = 28;

    // Today in local time.
    static TvkDate Today();
    // The date n days later (n may be negative).
    TvkDate Plus(long days) const;
    // 0 Sunday ... 6 Saturday.
    int Weekday() const;
    bool operator==(const TvkDate &other) const {
        return year == other.year && month == other.month && day == other.day;
    }
};

// The TopSpeed day number of a date (1800-12-28 is 0) and back.
long TvkDayNumber(const TvkDate &date);
TvkDate TvkDateFromDayNumber(long dayNumber);
// The TopSpeed time value of a time of day.
long TvkTimeValue(int hour, int minute, int second = 0);

// The label of the school year that contains today: the calendar year in which it ends (January to
// June: this year; July to December: next year).
int TvkSchoolYearLabel(const TvkDate &today);

// The current school year of the sample data: its label and its first and last day as TopSpeed day
// numbers. It normally runs from late August to mid June; in the summer weeks it is stretched so
// that today always lies inside it with some school days before it.
struct TvkSchoolYear {
    int label = 0;
    long firstDay = 0;
    long lastDay = 0;
};
TvkSchoolYear TvkSampleSchoolYear(const TvkDate &today);

// The district and the two schools of the sample (table Sys), and a login for the DSN (SQLite
// ignores it, but the bridge requires one).
inline constexpr const char *TvkSampleDistrict = "12";
inline constexpr const char *TvkSampleSchool = "101";
inline constexpr const char *TvkSampleSecondSchool = "102";
inline constexpr const char *TvkSampleUser = "sample";
inline constexpr const char *TvkSamplePassword = "sample";

// The physical column name of a TVK column in a layout. The logical name is written in the
// TopSpeed form ("Name$1", "desc$", "Snum"); throws std::invalid_argument for a table or column that
// the schema does not have.
std::string TvkColumnName(const std::string &table, const std::string &logicalColumn, TvkLayout layout);

// Creates (replacing any file of that name) a database with every TVK table and no rows, so that a
// test can insert exactly the rows it needs. Throws std::runtime_error on a SQLite failure.
void WriteTvkSchema(const std::string &sqliteFile, TvkLayout layout);

// Creates (replacing any file of that name) the sample database: one district with two schools,
// twenty students with guardians, contacts, phones and health records, five staff, courses,
// sections, schedules, the calendar of the school year, grades, discipline, the codes in ZCD, and
// daily and period attendance of the last weeks before today. The same today gives the same file
// content. STU and TEA also carry a column "Alt_Num" of substitute keys (empty for student 1002 and
// staff member 203) for the key-masking options. Throws std::runtime_error on a SQLite failure.
void WriteTvkSampleDatabase(const std::string &sqliteFile, TvkLayout layout, const TvkDate &today);

// The attendance of a scaled sample. Sample: the hand-made rows above. Realistic: absences and tardies
// on about 7.5 % of the student-days up to today (an absence on each of the four periods, a tardy on
// the first). Stress: a record on every student-day and on each of its seven periods. Generated rows
// belong to active students only and all carry a code, so a run exports every one of them.
enum class TvkSampleAttendance { Sample, Realistic, Stress };

// The size of a sample: the students beyond the twenty of the sample are copies of them under the
// keys 1021 on, active, with the schedule and guardians of the student they copy.
struct TvkSampleScale {
    int students = 20;
    TvkSampleAttendance attendance = TvkSampleAttendance::Sample;
};

// The sample database at a scale; the default scale gives the sample above. Throws
// std::invalid_argument for fewer than one student.
void WriteTvkSampleDatabase(const std::string &sqliteFile, TvkLayout layout, const TvkDate &today,
                            const TvkSampleScale &scale);
