// The export table protocol: per-table files, sections of the update file, failures and bounds.
#include "fakerecordsource.h"

#include "export/zepexpheader.h"
#include "libraries/core/xexception.h"
#include "libraries/core/xtextfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Drives a table through its protocol: StartTable, header fields and column specs, WriteTable over
// the rows of the fake source, then EndTable. Normally each table gets a file of its own, which
// reaches the import folder when the export files are published; in update mode it becomes a
// section of one open update file. Failures while writing come back as an XException naming the
// file and the query. The tests check bytes, log lines and what stays in the folder. Rows, open
// result and read failure set on the shared writer last until they are set again.
class TableTest : public ::testing::Test {
protected:
    // The folder has to be set before a table is written, since WriteTable fails without one. The
    // last test shows this with a writer of its own.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(writer.SetRDEFolder(dir.path()));
    }
    // A file of the import folder, once the export files written so far are in place (as the end
    // of the table step puts them).
    std::string File(const char *name) {
        writer.PublishExportFiles();
        // A missing file reads as empty text, just like an empty one. A test that has to tell them
        // apart asks QFile::exists as well.
        return ReadFileBytes(dir.path() + "/" + name);
    }
    // An earlier run's file of the import folder.
    void Earlier(const char *name, const std::string &bytes) {
        QFile file(dir.path() + "/" + name);
        // In a helper the assertion leaves the helper only, and the calling test goes on. The file
        // needs no close, since its destructor flushes and closes it on return.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), qint64(bytes.size()));
    }
    // What the folder holds besides the named files: a table file given up must leave nothing.
    QStringList Others(const QStringList &names) const {
        // Lists ordinary files only, so hidden entries and subfolders would not show up here.
        QStringList others = QDir(dir.path()).entryList(QDir::Files);
        for (const QString &name : names)
            others.removeAll(name);
        return others;
    }
    // Opens "Staff.rxf" with one converter column per served column.
    void OpenStaff(int columns) {
        writer.StartTable("Staff", "Staff.rxf");
        writer.ClearColumnSpecs();
        for (int i = 0; i < columns; ++i)
            writer.AddColumnSpec(nullptr, "col", writer.Column(i));
    }

    // Declared before the writer and so destroyed after it: the folder still exists while the
    // writer's destructor runs.
    QTemporaryDir dir;
    FakeRecordSource writer;
};

} // namespace

TEST_F(TableTest, RecordsBecomeTabSeparatedLines) {
    writer.SetRows({{"1", "", "x"}, {"2", "b", ""}});
    OpenStaff(3);
    SignalRecorder host(writer);
    EXPECT_EQ(writer.WriteTable(), 2);
    writer.EndTable();
    // Tabs stand between columns and not after the last one, and an empty value keeps its place.
    // The first row therefore has two tabs in a row, and the second ends in the tab before its
    // empty third value.
    EXPECT_EQ(File("Staff.rxf"), "1\t\tx\r\n2\tb\t\r\n");
    // One WriteTable opens the query once, however many records it reads.
    EXPECT_EQ(writer.openCount, 1);
    EXPECT_TRUE(host.Has("log\t8\tClosed Table File. Lines= 2\t"));
    EXPECT_TRUE(host.Has("log\t8\tWrote Staff.rxf\t"));
    EXPECT_TRUE(host.Has("log\t8\tFinished Staff table/query.\t"));
    EXPECT_EQ(writer.GetCurrentColumn(), nullptr);
}

TEST_F(TableTest, ColumnKindsWithoutConverter) {
    writer.SetRows({{"a", "b"}});
    writer.StartTable("Mixed", "Mixed.rxf");
    writer.AddColumnSpec(nullptr, "", writer.Column(0));
    writer.AddColumnSpec(nullptr, "fixed", ColumnConverter(), kColumnFixedText);
    // A spec that adds nothing adds no tab either: in the expected line, CR LF follows "fixed"
    // directly although two ignored specs stand between them.
    writer.AddColumnSpec(nullptr, "ignored", ColumnConverter(), 0);
    writer.AddColumnSpec(nullptr, "ignored", ColumnConverter(), 3);
    writer.AddColumnSpec(nullptr, "", ColumnConverter(), kColumnLineBreak);
    // The first column after a line break gets no leading tab, so the second line is plain b.
    writer.AddColumnSpec(nullptr, "", writer.Column(1));
    writer.AddColumnSpec(nullptr, "hook", ColumnConverter(), kColumnHook);
    EXPECT_EQ(writer.WriteTable(), 1);
    // The line break column starts a new line inside the one record; kinds 0, 3 and 4 add nothing.
    EXPECT_EQ(File("Mixed.rxf"), "a\tfixed\r\nb\r\n");
}

TEST_F(TableTest, LeadingTextAndEmptyQueries) {
    struct Case {
        const char *name;
        const char *leading;
        bool openResult;
        FakeRecordSource::Rows rows;
        const char *expected;
        int count;
    };
    // Leading text always gets a CR LF of its own, even when it already ends in one, so the third
    // case has a blank line before its record. Empty leading text adds nothing. The count covers
    // records alone, never the leading line.
    const Case cases[] = {
        {"no rows", "", true, {}, "", 0},
        {"leading text only", "abc", true, {}, "abc\r\n", 0},
        {"leading text ending in CR LF", "abc\r\n", true, {{"1"}}, "abc\r\n\r\n1\r\n", 1},
        {"query that failed to open", "Keep\tthis", false, {{"1"}}, "Keep\tthis\r\n", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writer.SetRows(c.rows);
        // Set in each case because it outlasts the table.
        writer.SetOpenResult(c.openResult);
        OpenStaff(1);
        // An empty filter lets every record through, as the third case shows with its one row.
        EXPECT_EQ(writer.WriteTable(RowFilter(), c.leading), c.count);
        EXPECT_EQ(File("Staff.rxf"), c.expected);
    }
}

TEST_F(TableTest, RowFilterDecidesEachRecord) {
    writer.SetRows({{"1"}, {"2"}, {"3"}});
    OpenStaff(1);
    // The filter runs while its record is current, so it can read the source's values directly. A
    // refused record leaves no line and is not counted: three rows less the one with 2 give 2.
    EXPECT_EQ(writer.WriteTable([this] { return writer.Value(0) != "2"; }), 2);
    EXPECT_EQ(File("Staff.rxf"), "1\r\n3\r\n");

    SignalRecorder host(writer);
    // A second write on the same open table starts the file afresh. With every record refused, the
    // result is an empty file in place of the two lines published before.
    EXPECT_EQ(writer.WriteTable([] { return false; }), 0);
    EXPECT_EQ(File("Staff.rxf"), "");
    EXPECT_FALSE(host.Has("log\t8\tGenerating First RDE Entry\t"));
    // The trace for the first entry waits for a record that passes the filter, so it is missing
    // here.
    EXPECT_TRUE(host.Has("log\t8\tClosed Table File. Lines= 0\t"));
}

// Each character is replaced by itself, so CR LF becomes two blanks and columns and lines keep
// their count. Fixed text goes through the same replacement: its final line feed ends up as a
// blank before the CR LF of the record.
TEST_F(TableTest, TabsAndLineBreaksInsideValuesBecomeBlanks) {
    writer.SetRows({{"a\tb", "line1\r\nline2", "clean"}});
    OpenStaff(3);
    writer.AddColumnSpec(nullptr, "fixed\ttext\n", ColumnConverter(), kColumnFixedText);
    EXPECT_EQ(writer.WriteTable(), 1);
    EXPECT_EQ(File("Staff.rxf"), "a b\tline1  line2\tclean\tfixed text \r\n");
}

TEST_F(TableTest, TracesOnlyTheFirstRecord) {
    writer.SetRows({{"1"}, {"2"}});
    writer.StartTable("Staff", "Staff.rxf");
    // The field name, the first argument, is null, and the traces show it as **Blank FieldName**.
    // The second argument, x, does not appear in them.
    writer.AddColumnSpec(nullptr, "x", writer.Column(0));
    writer.AddColumnSpec(nullptr, "F", ColumnConverter(), kColumnFixedText);
    // Connected after the table and its columns are set up, because the whole list of messages is
    // compared and theirs would be in it.
    SignalRecorder host(writer);
    writer.WriteTable();
    const std::vector<std::string> expected = {
        "Opening Table",
        "Writing Staff.rxf",
        "Writing RDE File",
        "Opened RDE FIle",
        "Generating RDE Entries",
        "Generating First RDE Entry",
        "Line Passed Filter",
        "Getting curColumns field...",
        "Getting valueStr",
        "Got valueStr",
        "Getting curColumns field...",
        "Getting command",
        "Got command",
        "Wrote Default Value Command 1 for **Blank FieldName**",
        "Wrote the value = F",
        "Closing Table file",
        "Closed Table File. Lines= 2",
        "Wrote Staff.rxf",
    };
    EXPECT_EQ(host.Logged(8), expected);
    // Level 9 has three entries for two columns: the converter column logs both its start and its
    // result, the fixed text its start alone.
    const std::vector<std::string> traces = {
        "Processing Field = **Blank FieldName**",
        "Wrote = **Blank FieldName**",
        "Processing Field = **Blank FieldName**",
    };
    EXPECT_EQ(host.Logged(9), traces);
}

TEST_F(TableTest, FailingConverterClosesTheFileAndFailsTheRun) {
    struct Case {
        const char *name;
        std::function<void()> fail;
        std::string message;
    };
    // Anything a converter throws leaves WriteTable as an XException. The text of an XException or
    // a C string goes into the brackets; another type, such as the int, has no text to show and
    // gets the wording for an unknown error.
    const Case cases[] = {
        {"XException", [] { throw XException("bad value T"); },
         "Failed with error [bad value T] while writing file [Staff.rxf] with query: SELECT key FROM TEA"},
        {"C string", [] { throw "plain text"; },
         "Failed with error [plain text] while writing file [Staff.rxf] with query: SELECT key FROM TEA"},
        {"other", [] { throw 42; },
         "Failed with unknown error while writing file [Staff.rxf] with query: SELECT key FROM TEA"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writer.SetRows({{"1"}, {"2"}, {"3"}, {"4"}});
        writer.SetQueryText("SELECT key FROM TEA");
        writer.StartTable("Staff", "Staff.rxf");
        // Removes the converter of the previous case, which refers to that case's way of failing.
        writer.ClearColumnSpecs();
        writer.AddColumnSpec(nullptr, "key", [this, &c] {
            // Rows 1 and 2 are converted before the failure, so there is already output to give up
            // when the third record throws.
            if (writer.Value(0) == "3")
                c.fail();
            return writer.Value(0);
        });
        Earlier("Staff.rxf", "earlier\r\n");
        SignalRecorder host(writer);
        try {
            writer.WriteTable();
            // FAIL returns from the test and does not throw, so the catch below cannot mistake it
            // for the writer's failure.
            FAIL() << "WriteTable returned";
        } catch (const XException &e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // The failing record is already counted when its converter runs, so the third row gives 3.
        EXPECT_TRUE(host.Has("log\t8\tError writing line= 3\t"));
        EXPECT_TRUE(host.Has("log\t2\t" + c.message + "\t"));
        EXPECT_EQ(writer.GetCurrentColumn(), nullptr);
        // The file cut off at the failing record is given up: the earlier one stays whole, and
        // nothing of the failed write is left.
        EXPECT_EQ(File("Staff.rxf"), "earlier\r\n");
        EXPECT_EQ(Others({"Staff.rxf"}), QStringList());
        // The failed write leaves the table open, so it is still ended before the next case starts
        // one.
        writer.EndTable();
    }
}

// Records that break off part-way (a fetch the source could not make) are no shorter table: the file
// is given up (the earlier one stays, or none), and the run fails with the source's failure; the
// query is closed.
TEST_F(TableTest, RecordsThatBreakOffCloseTheFileAndFailTheRun) {
    // The number of records served before the fetch fails. 0 fails before any record, with no
    // earlier file in the folder; 2 fails in the middle, with one there.
    for (const int after : {0, 2}) {
        SCOPED_TRACE(after);
        if (after)
            Earlier("Staff.rxf", "earlier\r\n");
        else
            QFile::remove(dir.path() + "/Staff.rxf");
        writer.SetRows({{"1"}, {"2"}, {"3"}, {"4"}});
        writer.SetQueryText("SELECT key FROM TEA");
        writer.SetReadFailure(after, "the fetch failed");
        writer.StartTable("Staff", "Staff.rxf");
        writer.ClearColumnSpecs();
        writer.AddColumnSpec(nullptr, "key", writer.Column(0));
        // The counter runs on over both rounds, so each round compares with its own starting
        // value.
        const int closed = writer.closeQueryCount;
        SignalRecorder host(writer);
        const std::string message =
            "Failed with error [the fetch failed] while writing file [Staff.rxf] with query: SELECT key FROM TEA";
        try {
            writer.WriteTable();
            FAIL() << "WriteTable returned";
        } catch (const XException &e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
        // Here the count holds the records already served, 0 or 2, since the failing fetch never
        // delivered another one.
        EXPECT_TRUE(host.Has("log\t8\tError writing line= " + std::to_string(after) + "\t"));
        EXPECT_TRUE(host.Has("log\t2\t" + message + "\t"));
        EXPECT_EQ(File("Staff.rxf"), after ? "earlier\r\n" : "");
        // With 0 the folder must not even get an empty file, which the text comparison above could
        // not tell from a missing one.
        EXPECT_EQ(QFile::exists(dir.path() + "/Staff.rxf"), after != 0);
        EXPECT_EQ(Others({"Staff.rxf"}), QStringList());
        EXPECT_EQ(writer.closeQueryCount, closed + 1);
        writer.EndTable();
    }
    // Records that end are a whole table.
    writer.SetReadFailure(-1);
    writer.StartTable("Staff", "Staff.rxf");
    writer.ClearColumnSpecs();
    writer.AddColumnSpec(nullptr, "key", writer.Column(0));
    EXPECT_EQ(writer.WriteTable(), 4);
    EXPECT_EQ(File("Staff.rxf"), "1\r\n2\r\n3\r\n4\r\n");
}

TEST_F(TableTest, OperationsWithoutATableAreRefused) {
    struct Case {
        const char *name;
        std::function<void()> call;
        const char *operation;
    };
    XTextFile file;
    const Case cases[] = {
        {"header field", [this] { writer.AddHeaderField("A"); }, "RDEWriter::AddHeaderField"},
        {"column", [this] { writer.AddColumnSpec(nullptr, "x"); }, "RDEWriter::AddColumnSpec"},
        {"write", [this] { writer.WriteTable(); }, "RDEWriter::WriteTable"},
        {"header lines", [this, &file] { writer.WriteCurrentHeaderLines(file); },
         "RDEWriter::WriteCurrentHeaderLines"},
        {"end marker", [this, &file] { writer.WriteCurrentEndMarker(file); },
         "RDEWriter::WriteCurrentEndMarker"},
    };
    // The first round runs before any StartTable, the second after a table was started and ended.
    // Both get the same message, naming the refused operation.
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            // A table that has ended is no current table either.
            writer.StartTable("Staff", "Staff.rxf");
            writer.EndTable();
        }
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            try {
                c.call();
                FAIL() << "no exception";
            } catch (const XException &e) {
                EXPECT_EQ(std::string(e.what()),
                          std::string(c.operation) + ": no export table is open (StartTable was not called)");
            }
        }
    }
    // WriteTable is among the refused calls, so the check for an open table comes before the query
    // is opened.
    EXPECT_EQ(writer.openCount, 0);
}

TEST_F(TableTest, HeadersAndCustomFieldsAreDeclaredOnTheCurrentTable) {
    writer.StartTable("Students", "Students.rxf", true);
    writer.AddHeaderField("StuKey");
    writer.AddHeaderField("Locker", "lockerno", "Locker Number", "#custombasicfield", nullptr);
    // Without a column name the call adds no field to the header but still registers the custom
    // field. That is why there are two header fields, StuKey and Locker, and two custom fields,
    // lockerno and hidden.
    writer.AddHeaderField(nullptr, "hidden", nullptr, nullptr, nullptr);
    ZEPExpHeader *header = writer.GetCurrentHeader();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->GetTitle(), XString("Students"));
    EXPECT_EQ(header->GetFileName(), XString("Students.rxf"));
    EXPECT_TRUE(header->IsSafeInclude());
    EXPECT_EQ(header->GetFieldCount(), 2);
    EXPECT_EQ(header->GetFieldName(1), XString("Locker"));
    EXPECT_EQ(writer.GetCustomFields().GetCount(), 2);
    EXPECT_EQ(writer.GetCurrentTableTitle(), XString("Students"));

    writer.ClearColumnSpecs();
    // Clearing the specs also reaches the record source, which clears its query.
    EXPECT_EQ(writer.clearQueryCount, 1);
    writer.EndTable();
    EXPECT_EQ(writer.GetCurrentHeader(), nullptr);
    // Ending the table gives up the current header but keeps it in the list, from which the master
    // is written later.
    EXPECT_EQ(writer.GetHeaders().GetCount(), 1);
}

TEST_F(TableTest, UpdateModeWritesASectionIntoTheOpenUpdateFile) {
    // Frozen before the update file is started, because the moment of the clock, 2026-12-17
    // 09:05:03, is part of the expected file name.
    FrozenClock clock(2026, 12, 17);
    XTextFile update;
    writer.StartUpdateFile(&update);
    writer.SetRows({{"S1", "12/01/2026"}});
    writer.StartTable("Student Daily Attendance", "StudentDailyAtt.rxf");
    // In update mode the header line stands in front of the records in the same file, so the
    // fields have to be declared before WriteTable.
    writer.AddHeaderField("AttStdRef");
    writer.AddHeaderField("AttDate");
    writer.AddColumnSpec(nullptr, "", writer.Column(0));
    writer.AddColumnSpec(nullptr, "", writer.Column(1));
    SignalRecorder host(writer);
    EXPECT_EQ(writer.WriteTable(), 1);
    writer.EndTable();
    // A table without rows or header fields still gets its section: title, an empty header line
    // and the end marker.
    writer.SetRows({});
    writer.StartTable("Empty", "Empty.rxf");
    EXPECT_EQ(writer.WriteTable(), 0);
    writer.EndTable();
    // Sections share one file, so neither WriteTable nor EndTable may close it. CloseUpdateFile
    // does that and adds the timing block.
    EXPECT_TRUE(update.IsOpen());
    EXPECT_TRUE(host.Has("log\t8\tFinished RDU File. Lines= 1\t"));
    writer.CloseUpdateFile();
    EXPECT_FALSE(update.IsOpen());

    const std::string bytes = File("Update 20261217090503.RDU");
    const std::string sections = "// Import Files and Headers\r\n//\r\n\r\n"
                                 "// Student Daily Attendance\r\n"
                                 "AttStdRef\tAttDate\r\n"
                                 "S1\t12/01/2026\r\n"
                                 "*\r\n\r\n"
                                 "// Empty\r\n"
                                 "\r\n"
                                 "*\r\n\r\n"
                                 "//  Timing \r\n";
    // Searches for the sections instead of comparing the whole file, so the text before them and
    // the times after them are not checked here.
    EXPECT_NE(bytes.find(sections), std::string::npos) << bytes;
    EXPECT_FALSE(QFile::exists(dir.path() + "/StudentDailyAtt.rxf"));
}

TEST_F(TableTest, FailureInUpdateModeClosesAndForgetsTheUpdateFile) {
    FrozenClock clock(2026, 12, 17);
    XTextFile update;
    writer.StartUpdateFile(&update);
    writer.SetRows({{"1"}});
    writer.StartTable("Daily", "StudentDailyAtt.rxf");
    // The lambda only throws, so its return type has to be written out to fit a converter.
    writer.AddColumnSpec(nullptr, "", []() -> XString { throw XException("no"); });
    EXPECT_THROW(writer.WriteTable(), XException);
    // The file object belongs to the test and the writer holds a mere pointer to it. The failing
    // write closes the file and resets that pointer, so nothing can write through it later.
    EXPECT_FALSE(update.IsOpen());
    EXPECT_EQ(writer.m_updateFile, nullptr);
    // Nothing is left to close, and a later table in update mode is refused rather than written
    // into a closed file.
    writer.CloseUpdateFile();
    writer.EndTable();
    writer.StartTable("Next", "Next.rxf");
    // Update mode outlasts the failure. Without an update file the write throws and does not fall
    // back to a file for the table.
    EXPECT_THROW(writer.WriteTable(), XException);
}

// Row and column are in place, so the folder is the one thing lacking. Its error is wrapped like a
// converter's, and since no query text was set the message ends right after "query: ".
TEST(TableWithoutFolder, WritingBeforeTheImportFolderIsSetFails) {
    FakeRecordSource writer;
    writer.SetRows({{"1"}});
    writer.StartTable("Staff", "Staff.rxf");
    writer.AddColumnSpec(nullptr, "", writer.Column(0));
    try {
        writer.WriteTable();
        FAIL() << "WriteTable returned";
    } catch (const XException &e) {
        EXPECT_EQ(
            std::string(e.what()),
            "Failed with error [RDEWriter: the import folder is not set] while writing file [Staff.rxf] with query: ");
    }
}
