// The one description of a TVK export table: its source tables, its query fields and columns in
// select-list order, its conditions, order, row filter and options. ExpEngine::ExportTable declares a
// table from it and writes it; ExpEngine::DeclareExportQuery declares only the query, for the tables
// whose lines the engine writes itself and for the look-ups that keep their rows in memory.
//
// To add a column, add a row where it belongs in its table's column list: its place there is its
// place in the select list, in the file and in the header names. STU "Locker" through ColText under
// the header name "StdLocker", and STU "Geo" also offered to the user as a custom field:
//     {0, "Locker", 0, &E::ColText, "StdLocker"},
//     {0, "Geo", 0, &E::ColText, "StdGeo", kColumn, kNoSlot, kNoRole,
//      "Geo", "Geo", kSchoolField, "NOFORMAT"},
// To add a table, write its description beside the tables of its kind, an Export member in
// expengine.h that calls ExportTable with it, and its entry in kExportTables (expengine.cpp), whose
// order is that of the master file. Conditions and the order name fields by the role their rows give
// them (an enum of the table's file, counted from 1):
//     const ExportTableSpec kGradeScores = {"Grade Scores", "GradeScores.rxf", {{"GRC", "codes"}},
//         "Grade Scores: GRC does not exist.",
//         {{0, "Code", 0, &E::GradeScoreKeyField, "GrdScoreKey", kColumn, kNoSlot, kCode},
//          {0, "Note", 0, &E::ColText, "GrdScoreDesc"}},
//         {{"", kCode, "<>", kNoRole, "''"}}, {kCode}};
//     void ExpEngine::ExportGradeScores() { ExportTable(kGradeScores); }
#pragma once

#include "libraries/core/xstring.h"

#include <array>
#include <vector>

class DataAccessField;
class ExpEngine;

// A converter returns the current column's text; a row filter says whether the record is written.
using Converter = XString (ExpEngine::*)();
using Filter = bool (ExpEngine::*)();

constexpr int kFixedText = -1;   // ExportColumn::table of a column of fixed text, without a table
constexpr int kDescription = -1; // ExportColumn::element of the code-description column "desc"/"desc$"
constexpr int kNoSlot = -1;      // a field kept in no field slot
constexpr int kNoRole = 0;       // a field that no condition, order or reader names

// The custom-field kinds that a column may offer to the user.
inline const char *const kComField = "#customcomfield";
inline const char *const kSchoolField = "#customschoolfield";
inline const char *const kBasicField = "#custombasicfield";
inline const char *const kConField = "#customconfield";
inline const char *const kGradeField = "#customgradefield";

struct ExportSource {
    const char *name; // the TVK table
    const char *alias;
    bool required = false;             // a missing required table fails the run
    const char *missingText = nullptr; // logged when it is missing; null: the table's own text
};

// How a row enters the query, and what a source without its field does.
enum ExportRowKind {
    kColumn,         // a column spec, with its header name unless that is null; missing: no column
    kRequiredColumn, // the same; missing: the run fails
    kQueryField,     // a query field only, without a column spec; missing: a null field
    kRequiredQuery,  // the same; missing: the run fails
    // A column the table cannot do without: when the source lacks it, the table is skipped after the
    // table's neededText, and the header names of the columns before it wait for it, so that a
    // skipped table lists no header names.
    kNeededColumn,
};

struct ExportColumn {
    int table;        // index into the table's sources, or kFixedText
    const char *name; // the TVK column (the array's name for an array element), or the fixed text
    // 0: a plain column; n > 0: element n of an array column ("Term$8", "Term_8"); kDescription.
    int element;
    Converter converter;
    const char *header; // the header name; null: none
    ExportRowKind kind = kColumn;
    int slot = kNoSlot; // the current field slot that keeps the field for converters and filters
    int role = kNoRole; // the table's own name for the field, used by its conditions, order and reader
    // The texts of a column that is also offered as a custom field.
    const char *customSource = nullptr;
    const char *customTitle = nullptr;
    const char *customKind = nullptr;
    const char *customExtra = nullptr;
};

// When a condition is added, and what it adds.
enum ExportConditionRule {
    kAlways,
    kIfField,          // the left field exists
    kIfNoInactiveDate, // the left field exists and the run gives no inactive date
    kIfSchoolYear,     // the engine found a school year; a null value stands for its text
    kEnrollment,       // the enrollment conditions of the student inclusion on the left (withdrawal) field
};

// A field-to-field condition names a right role; otherwise it compares with its value.
struct ExportCondition {
    const char *conjunction;
    int left;
    const char *op;
    int right;
    const char *value;
    ExportConditionRule rule = kAlways;
};

enum ExportSourceCheck {
    kStopAtMissingSource, // each source is tested as it is added; a missing one stops the rest
    kAddEverySource,      // every source is added first, then the first missing one is reported
};

struct ExportTableSpec {
    const char *title;
    const char *file;
    std::vector<ExportSource> sources;
    const char *missingText; // logged at level 7 when an optional source table is missing
    std::vector<ExportColumn> columns;
    std::vector<ExportCondition> conditions = {};
    std::vector<int> order = {}; // roles
    Filter filter = nullptr;
    ExportSourceCheck sourceCheck = kStopAtMissingSource;
    // The distinct-rows option of the query model outlives the table, so it is set only around it.
    bool distinct = false;
    // The SQL form writes the element numbers of this table's arrays with two digits (Sp_Educ_01).
    bool twoDigitElements = false;
    const char *neededText = nullptr; // logged when the source lacks the kNeededColumn
    const char *leadingText = "";     // written unchanged before the first record line
    // The user owns the file once it is written: a file that exists is never written again.
    bool userOwned = false;
};

// The query fields of a declared table by role.
constexpr int kExportRoleCount = 16;
struct ExportFields : std::array<DataAccessField *, kExportRoleCount> {};
