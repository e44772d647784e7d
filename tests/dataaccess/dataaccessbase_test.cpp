// The data-access base: its settings, the table protocol over the query model, the opening of a
// table's query with its reconnect rule, user-owned tables, relation categories and password masking.
#include "fakedataaccess.h"

#include "export/xstringpair.h"
#include "export/zepexpheader.h"
#include "libraries/core/xexception.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Drives a real DataAccessBase through a fake database layer and checks three traces: the database
// calls in order, the signals it sends, and the bytes of the export file. A typical test calls
// StartTable, adds columns, gives the fake its rows, then opens or writes the table and calls
// EndTable. Tests clear the call list or the recorder midway, so that an expectation covers just
// the step under test. The fixture gives each test a fresh folder and fake. The password and
// formatting tests at the end need neither.
class DataAccessBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp also keeps the test body from running, so no test goes on
        // without its folder.
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(access.SetRDEFolder(dir.path()));
        // Drops whatever setting the folder caused, so a test starts with empty traces.
        recorder.Clear();
        access.calls.clear();
    }
    // A file of the import folder, once the export files written so far are in place.
    std::string File(const QString &name) {
        access.PublishExportFiles();
        return ReadFileBytes(dir.path() + "/" + name);
    }

    // Members are destroyed in reverse order: the recorder goes before the access object it is
    // bound to, and the folder is removed last.
    QTemporaryDir dir;
    FakeDataAccess access;
    SignalRecorder recorder{access};
    // The fake ignores which table it is handed; what matters to the column calls is that the
    // pointer is not null.
    FakeTable table{"STU"};
};

TEST_F(DataAccessBaseTest, ConstructionSettings) {
    EXPECT_EQ(access.m_connectionTimeout, 15);
    EXPECT_EQ(access.m_commandTimeout, 30);
    EXPECT_EQ(access.m_openAttempts, 1);
    EXPECT_EQ(access.m_totalStudents, 0);
    EXPECT_EQ(access.m_studentsAfterFilter, 0);
    // The table is already filled without the test building it; RelationCategories expects the
    // same count after a rebuild.
    EXPECT_EQ(access.m_relationTable.GetCount(), 18);
    EXPECT_STREQ(access.GetDataSource().GetText(), "");
    access.SetDataSource("TVKDSN");
    EXPECT_STREQ(access.GetDataSource().GetText(), "TVKDSN");
}

TEST_F(DataAccessBaseTest, StartAndEndTableWrapTheWritersProtocolInOrder) {
    access.StartTable("Students", "Students.rxf");
    EXPECT_STREQ(access.CurrentTableTitle().GetText(), "Students");
    EXPECT_STREQ(access.CurrentTableFile().GetText(), "Students.rxf");
    EXPECT_EQ(access.calls, (std::vector<std::string>{"ClearQuery"}));
    EXPECT_TRUE(recorder.Has("inc_progress\tReading Students..."));

    access.AddColumn(&table, "NAME", access.MakeConverter(&DataAccessBase::ColText));
    access.calls.clear();
    access.EndTable();
    // The query is closed before it is cleared, and OnTableClosed comes last.
    EXPECT_EQ(access.calls, (std::vector<std::string>{"CloseQuery", "ClearQuery", "OnTableClosed"}));
    // The columns go with the table, so the next one does not inherit them.
    EXPECT_EQ(access.ColumnSpecCount(), 0);
    EXPECT_STREQ(access.CurrentTableFile().GetText(), "");
    EXPECT_EQ(recorder.Logged(8).back(), "Finished Students table/query.");
}

// The bridge's own tables and look-ups walk their records themselves and end with EndTable: a walk
// that a failed move ended fails the table there, once its query is closed, naming table and query.
TEST_F(DataAccessBaseTest, EndTableFailsATableWhoseRecordsBrokeOff) {
    access.StartTable("Student Medical Conditions", "StuMedCond.rxf");
    // The fake throws this text once from RaiseReadFailure and empties it as it does so.
    access.readFailure = "While reading records: the fetch failed";
    access.calls.clear();
    const std::string message = "Failed with error [While reading records: the fetch failed] while reading "
                                "Student Medical Conditions with query: SELECT t.\"NAME\" FROM STU t";
    try {
        access.EndTable();
        ADD_FAILURE() << "EndTable returned";
    } catch (const XException &e) {
        EXPECT_STREQ(e.what(), message.c_str());
    }
    // RaiseReadFailure leaves no entry in the call list. The lone CloseQuery shows that the query
    // was closed although the table failed, and that ClearQuery and OnTableClosed were not
    // reached.
    EXPECT_EQ(access.calls, (std::vector<std::string>{"CloseQuery"}));
    EXPECT_EQ(recorder.Logged(2), (std::vector<std::string>{message}));
}

TEST_F(DataAccessBaseTest, AddColumnAndItsHeader) {
    access.StartTable("Students", "Students.rxf");
    access.missingFields = {"GONE"};

    // The `true` marks the field as required, which the fake records as the suffix "required" in
    // its call list.
    DataAccessField *name = access.AddColumnWithHeader(&table, "NAME", ColumnConverter(), "StuName", true,
                                                       "NAME", "Name", "text", "");
    ASSERT_NE(name, nullptr);
    // A missing optional field skips the column and its header name.
    EXPECT_EQ(access.AddColumnWithHeader(&table, "GONE", ColumnConverter(), "StuGone"), nullptr);
    // Without a table the column is a fixed text with no field.
    EXPECT_EQ(access.AddColumnWithHeader(nullptr, "TVK", ColumnConverter(), "StuSource", false, nullptr,
                                         nullptr, nullptr, nullptr, kColumnFixedText),
              nullptr);

    // The fixed-text column asks the database layer for nothing, so three column calls leave two
    // field look-ups.
    EXPECT_EQ(access.calls, (std::vector<std::string>{"ClearQuery", "AddCheckedField NAME required",
                                                      "AddCheckedField GONE"}));
    ASSERT_EQ(access.ColumnSpecCount(), 2);
    EXPECT_EQ(access.ColumnSpecAt(0)->GetField(), name);
    EXPECT_STREQ(access.ColumnSpecAt(0)->GetText().GetText(), "NAME");
    EXPECT_EQ(access.ColumnSpecAt(1)->GetField(), nullptr);
    EXPECT_STREQ(access.ColumnSpecAt(1)->GetText().GetText(), "TVK");
    EXPECT_EQ(access.ColumnSpecAt(1)->GetCommand(), kColumnFixedText);

    // Header names must stay in step with the columns: "StuGone" is absent here just as its column
    // is, or the later names would shift by one.
    ZEPExpHeader *header = access.GetCurrentHeader();
    ASSERT_EQ(header->GetFieldCount(), 2);
    EXPECT_STREQ(header->GetFieldName(0).GetText(), "StuName");
    EXPECT_STREQ(header->GetFieldName(1).GetText(), "StuSource");
    // One entry from three calls: the first passed texts for the last four arguments, the
    // fixed-text column passed nulls there, and the missing field added nothing.
    EXPECT_EQ(access.GetCustomFields().GetCount(), 1);
}

TEST_F(DataAccessBaseTest, ATableWritesItsConvertedColumnsByteForByte) {
    access.StartTable("Students", "Students.rxf");
    // The fake numbers fields in the order they are added, so NAME reads value 0 of a row, ACTIVE
    // 1, PHONE 2 and BORN 3. Reordering these calls means reordering the rows below.
    access.AddColumnWithHeader(&table, "NAME", access.MakeConverter(&DataAccessBase::ColText), "StuName");
    access.AddColumnWithHeader(&table, "ACTIVE", access.MakeConverter(&DataAccessBase::ColYN), "StuActive");
    access.AddColumnWithHeader(&table, "PHONE", access.MakeConverter(&DataAccessBase::ColPhone), "StuPhone");
    access.AddColumnWithHeader(&table, "BORN", access.MakeConverter(&DataAccessBase::ColDate), "StuBirth");
    access.AddColumnWithHeader(nullptr, "TVK", ColumnConverter(), "StuSource", false, nullptr, nullptr,
                               nullptr, nullptr, kColumnFixedText);
    access.rows = {
        {FakeValue::Text(" Ann\tLee "), FakeValue::Text("yes"), FakeValue::Text("5551234"),
         FakeValue::Date(2010, 5, 4)},
        {FakeValue::Text("Bo"), FakeValue::Text("0"), FakeValue::Text("n/a"), FakeValue()},
    };
    EXPECT_EQ(access.WriteTable(), 2);
    access.EndTable();
    // Outer blanks are trimmed and the inner tab becomes a blank, since a tab separates columns.
    // Seven digits gain a hyphen, while "n/a" passes unchanged. The date 2010, 5, 4 is written
    // month first, and the value without a date leaves an empty column between two tabs.
    EXPECT_EQ(File("Students.rxf"), "Ann Lee\tY\t555-1234\t05/04/2010\tTVK\r\n"
                                    "Bo\tN\tn/a\t\tTVK\r\n");
}

TEST_F(DataAccessBaseTest, OpenTableRunsTheQueryOnce) {
    access.StartTable("Students", "Students.rxf");
    access.calls.clear();
    recorder.Clear();
    EXPECT_TRUE(access.OpenTable());
    // A result of 0 means the query opened, so there is no Reconnect and the record count is asked
    // for once.
    EXPECT_EQ(access.calls, (std::vector<std::string>{"ExecuteQuery", "GetRecordCount"}));
    EXPECT_TRUE(recorder.Has("log\t8\tOpening Students table/query.\tDataAccessBase::OpenTable"));
    EXPECT_EQ(recorder.Logged(8), (std::vector<std::string>{"Opening Students table/query.", "Ran query",
                                                            "Opened Students table/query."}));
}

TEST_F(DataAccessBaseTest, AFailedQueryReconnectsAndSkipsTheTable) {
    access.StartTable("Students", "Students.rxf");
    access.AddColumn(&table, "NAME", access.MakeConverter(&DataAccessBase::ColText));
    access.rows = {{FakeValue::Text("never written")}};
    // Any result other than 0 is a failure to the fake, which then serves no records even though a
    // row is set.
    access.executeResults = {1629};
    access.calls.clear();
    recorder.Clear();

    EXPECT_EQ(access.WriteTable(), 0);
    // With the default of one attempt the connection is still renewed after the failure, but the
    // query is not run again for this table.
    EXPECT_EQ(access.calls, (std::vector<std::string>{"ExecuteQuery", "Reconnect"}));
    EXPECT_EQ(recorder.Logged(7), (std::vector<std::string>{"Open table Students failed, skipping."}));
    // The writer still creates the table's file, empty.
    EXPECT_EQ(File("Students.rxf"), "");
}

TEST_F(DataAccessBaseTest, MoreAttemptsRetryAfterEachReconnect) {
    access.StartTable("Students", "Students.rxf");
    access.m_openAttempts = 3;
    // One answer per run: two failures, then success on the third and last attempt allowed.
    access.executeResults = {1629, 12170, 0};
    access.calls.clear();
    EXPECT_TRUE(access.OpenTable());
    EXPECT_EQ(access.calls, (std::vector<std::string>{"ExecuteQuery", "Reconnect", "ExecuteQuery",
                                                      "Reconnect", "ExecuteQuery", "GetRecordCount"}));
}

TEST_F(DataAccessBaseTest, AnExceptionWhileOpeningIsFatalAndNamesTheQuery) {
    struct Thrown {
        std::function<int()> execute;
        const char *message;
    };
    // An XException and a thrown string both carry a text to quote; a thrown int has none and
    // gives the "unknown error" wording.
    const Thrown cases[] = {
        {[]() -> int { throw XException("While executing query: no such table"); },
         "Failed with error [While executing query: no such table] while parsing query: SELECT t.\"NAME\" FROM STU t"},
        {[]() -> int { throw "lost"; },
         "Failed with error [lost] while parsing query: SELECT t.\"NAME\" FROM STU t"},
        {[]() -> int { throw 7; },
         "Failed with unknown error while parsing query: SELECT t.\"NAME\" FROM STU t"},
    };
    access.StartTable("Students", "Students.rxf");
    for (const Thrown &c : cases) {
        access.execute = c.execute;
        recorder.Clear();
        try {
            access.OpenTable();
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const XException &e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(recorder.Logged(2), (std::vector<std::string>{c.message}));
        // Level 7 carries the "skipping" message of a failed result. An exception must not take
        // that path: it leaves OpenTable instead of returning false.
        EXPECT_TRUE(recorder.Logged(7).empty());
    }
}

TEST_F(DataAccessBaseTest, AUserOwnedTableIsNeverOverwritten) {
    access.StartTable("Attendance Codes", "AttCodes.rxf");
    access.AddColumn(&table, "CODE", access.MakeConverter(&DataAccessBase::ColText));
    access.rows = {{FakeValue::Text("A")}, {FakeValue::Text("T")}};
    access.WriteUserOwnedTable(RowFilter(), "// edit me");
    EXPECT_EQ(File("AttCodes.rxf"), "// edit me\r\nA\r\nT\r\n");

    // Content that differs from the export makes any rewrite visible.
    QFile file(dir.path() + "/AttCodes.rxf");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("mine\r\n");
    file.close();
    recorder.Clear();
    access.calls.clear();
    // No EndTable came in between, so this call still aims at the same table and file.
    access.WriteUserOwnedTable(RowFilter(), "// edit me");
    EXPECT_EQ(File("AttCodes.rxf"), "mine\r\n");
    EXPECT_EQ(recorder.Logged(8),
              (std::vector<std::string>{"Did not write user-owned table AttCodes.rxf, it already exists."}));
    // The existing file is noticed before the query is run, so the database is not touched.
    EXPECT_TRUE(access.calls.empty());
}

TEST_F(DataAccessBaseTest, RelationCategories) {
    struct Case {
        const char *relation;
        const char *category;
    };
    // Case, digits and punctuation do not hinder a match. A known word inside a longer text is not
    // always enough: "EMERGENCY" is Emergency, yet "Emergency Contact" falls to Contact, as empty
    // and unknown relations do.
    const Case cases[] = {
        {"Step-Mother", "Family"},
        {"mother's", "Family"},
        {"Grand Father", "Family"},
        {"Dad", "Family"},
        {"partner", "Family"},
        {"Dr.", "Health"},
        {"Dentist", "Health"},
        {"Guardian", "Emergency"},
        {"EMERGENCY", "Emergency"},
        {"Emergency Contact", "Contact"},
        {"", "Contact"},
        {"Neighbour", "Contact"},
        {"Uncle #2", "Family"},
        {"{Aunt}", "Family"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(access.RelationCategory(c.relation).GetText(), c.category) << c.relation;

    // Rebuilding does not duplicate the table.
    access.BuildRelationTable();
    EXPECT_EQ(access.m_relationTable.GetCount(), 18);
    EXPECT_STREQ(access.RelationCategory("mom").GetText(), "Family");
}

TEST(MaskPassword, MasksEveryPasswordValueAndNothingElse) {
    struct Case {
        const char *input;
        const char *masked;
    };
    // Each character of a value becomes one star: {a;b}}c} has eight characters and gives eight
    // stars. A blank after the equals sign counts as part of the value, and an empty value stays
    // empty.
    const Case cases[] = {
        {"DSN=tvk;UID=sa;PWD=abc;APP=x", "DSN=tvk;UID=sa;PWD=***;APP=x"},
        {"Provider=MSDASQL;Password=secret", "Provider=MSDASQL;Password=******"},
        // A value runs to its ";": a quote inside is part of it (here the closing quote of the outer
        // value goes too; masking more than the secret is the safe side).
        {"Extended Properties=\"PWD=ab\";DSN=x", "Extended Properties=\"PWD=***;DSN=x"},
        {"DSN=d;UID=u;PWD=q\"rst", "DSN=d;UID=u;PWD=*****"},
        {"Pwd=one;PASSWORD=two", "Pwd=***;PASSWORD=***"},
        // Every spelling and every occurrence is masked: a second password must not reach the log.
        {"Password=first;PWD=second", "Password=*****;PWD=******"},
        {"pwd=low;password=er", "pwd=***;password=**"},
        // A braced or quoted value may hold a semicolon ("}}" or a doubled quote inside stands for
        // one); it is masked whole, braces and quotes included.
        {"DSN=x;PWD={a;b}}c};UID=u", "DSN=x;PWD=********;UID=u"},
        {"Data Source=d;Password={\"dq};Persist Security Info=True;",
         "Data Source=d;Password=*****;Persist Security Info=True;"},
        {"DSN=d;PWD= {'x};UID=u", "DSN=d;PWD=*****;UID=u"},
        {"DSN=d;Password='it''s;';UID=u", "DSN=d;Password=********;UID=u"},
        {"DSN=d;PWD=\"a;b\"", "DSN=d;PWD=*****"},
        {"DSN=tvk;UID=sa", "DSN=tvk;UID=sa"},
        {"DSN=tvk;PWD=;UID=sa", "DSN=tvk;PWD=;UID=sa"},
        {"", ""},
    };
    for (const Case &c : cases) {
        XString text(c.input);
        DataAccessBase::MaskPassword(text);
        EXPECT_STREQ(text.GetText(), c.masked) << c.input;
        // The text is masked in place and keeps its length, so nothing after a password moves.
        EXPECT_EQ(text.GetLength(), static_cast<int>(strlen(c.input)));
    }
}

TEST(FormatToBuffer, FormatsAndCutsAtTheBuffer) {
    char buffer[kFormatBufferSize];
    // The result counts the characters written without the terminating zero: 36 for this
    // statement.
    EXPECT_EQ(FormatToBuffer(buffer, "UPDATE %s SET %s=%s", "DAILY_ATT", "oldcode", "newcode"), 36);
    EXPECT_STREQ(buffer, "UPDATE DAILY_ATT SET oldcode=newcode");
    // Must be longer than the buffer, or the cut below would not be tested.
    const std::string big(2000, 'x');
    // On a cut the result is what fitted, not the 2000 characters that snprintf would report; one
    // place is kept for the terminating zero.
    EXPECT_EQ(FormatToBuffer(buffer, "%s", big.c_str()), kFormatBufferSize - 1);
    EXPECT_EQ(std::string(buffer), big.substr(0, kFormatBufferSize - 1));
}

} // namespace
