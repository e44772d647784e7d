// The master RDE file, the pragma block, the timing block and the steps that bracket a run.
#include "identityfixture.h"

#include "export/xstringpair.h"
#include "libraries/core/xexception.h"
#include "libraries/core/xfile.h"
#include "libraries/core/xtextfile.h"
#include "libraries/core/xvector.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class MasterTest : public IdentityWriterTest {
protected:
    std::string Master() const { return File("TVK.RDE"); }
    // The pragma block alone, as WritePragmas writes it.
    std::string PragmaBlock() {
        return WrittenBy([this](XFile &file) { writer.WritePragmas(file); });
    }
    // Declares a whole table from opening to end without writing records, so what it leaves for
    // the master is its header: title, file name, column names and the choice between #include and
    // #safeinclude.
    void Table(const char *title, const char *file, std::vector<const char *> columns, bool safe = false) {
        writer.StartTable(title, file, safe);
        writer.ClearColumnSpecs();
        for (const char *column : columns)
            writer.AddHeaderField(column);
        writer.EndTable();
    }
};

} // namespace

// A run without tables still writes both section banners. The lone CR LF before the second rule
// ends the custom field block and stays even when that block is empty.
TEST_F(MasterTest, RunWithoutTablesWritesTheFrame) {
    writer.StartImport();
    // Connected after StartImport, so the message found below comes from FinishImport.
    SignalRecorder host(writer);
    EXPECT_EQ(writer.FinishImport(), 0);
    EXPECT_EQ(Master(), FileHeader() + Pragmas() + R + "// Custom Fields \r\n//\r\n\r\n" + "\r\n" + R +
                            "// Import Files and Headers\r\n//\r\n\r\n" + Timing());
    EXPECT_TRUE(host.Has("log\t8\tBegin Finish Import\tRDEWriter::FinishImport"));
}

TEST_F(MasterTest, TablesCustomFieldsAndIndexInOpeningOrder) {
    writer.StartImport();
    writer.StartTable("Students", "Students.rxf");
    writer.AddHeaderField("StuKey");
    // The quotes inside the title are dropped on writing, as they would end the quoted value
    // early: Locker "No" becomes "Locker No".
    writer.AddHeaderField("Locker", "lockerno", "Locker \"No\"", "#custombasicfield", "x");
    writer.EndTable();
    // A table without columns gets no entry in the index, so this title is absent from the
    // expected text.
    Table("Medical Condition Types", "MedCondTypes.rxf", {});
    writer.StartTable("Staff", "Staff.rxf", true);
    writer.AddHeaderField("TeaKey");
    // The source name lockerno is already declared, so this title and kind are ignored and the
    // first declaration stands. The column itself still appears in the Staff header line.
    writer.AddHeaderField("Locker", "lockerno", "Other title", "#customschoolfield", "");
    // Source names are compared with their case, so Lockerno counts as a new custom field. Its
    // null title and null default are written as empty quoted values.
    writer.AddHeaderField("Room", "Lockerno", nullptr, "#customschoolfield", nullptr);
    writer.EndTable();
    // A file name may occur twice: each table with columns keeps its own index entry, in the order
    // of opening.
    Table("Students again", "Students.rxf", {"A", "B"});
    writer.SetNameFormat("L, F M");
    writer.FinishImport();

    const std::string custom = "#custombasicfield \"lockerno\" \"Locker No\" \"x\"\r\n"
                               "#customschoolfield \"Lockerno\" \"\" \"\"\r\n";
    const std::string index = "// Students\r\nStuKey\tLocker\r\n#include \"Students.rxf\"\r\n*\r\n\r\n"
                              "// Staff\r\nTeaKey\tLocker\tRoom\r\n#safeinclude \"Staff.rxf\"\r\n*\r\n\r\n"
                              "// Students again\r\nA\tB\r\n#include \"Students.rxf\"\r\n*\r\n\r\n";
    EXPECT_EQ(Master(), FileHeader() + Pragmas("L, F M") + R + "// Custom Fields \r\n//\r\n\r\n" + custom +
                            "\r\n" + R + "// Import Files and Headers\r\n//\r\n\r\n" + index + Timing());
}

// The master is read line by line, so a line break inside a value would start a line of its own.
// Every tab, CR and LF becomes one blank, which is why the CR LF in the school name leaves two
// blanks.
TEST_F(MasterTest, ValuesCannotBreakTheirLines) {
    writer.m_schoolName = "North\r\n#pragma verify";
    writer.StartImport();
    writer.StartTable("Students", "Students.rxf");
    writer.AddHeaderField("Key", "src\tname", "Title\nnext", "#custombasicfield", "a\rb");
    writer.EndTable();
    writer.FinishImport();
    const std::string master = Master();
    EXPECT_NE(master.find("#pragma schoolname \"North  #pragma verify\"\r\n\r\n"), std::string::npos);
    EXPECT_NE(master.find("#custombasicfield \"src name\" \"Title next\" \"a b\"\r\n"), std::string::npos);
    EXPECT_EQ(master.find("\r\n#pragma verify"), std::string::npos);
}

TEST_F(MasterTest, PragmaVariants) {
    struct Case {
        const char *name;
        std::function<void(FakeRecordSource &)> set;
        std::string expected;
    };
    const std::string tail = "#pragma timeformat \"HH:NN:SS AA\"\r\n\r\n"
                             "#pragma datetimeformat \"mm/dd/yyyy HH:NN:SS AA\"\r\n\r\n";
    // The settings are applied to the one writer of the fixture, so a case added here starts from
    // whatever the case before it has set.
    const Case cases[] = {
        {"creator name replaces the alias, day-first dates, every optional line",
         [](FakeRecordSource &w) {
             w.m_creatorName = "zep";
             w.m_exportSource = "TVK SIS";
             w.m_verify = true;
             w.m_schoolName = "North";
             // The format also governs the export date, giving 17/12/2026, while the
             // datetimeformat line keeps mm/dd/yyyy.
             w.SetDateFormat("dd/mm/yyyy");
             w.m_gradesDontCreateSections = true;
             // Switched off, this setting and the next write no line, and neither does the empty
             // minimum version below.
             w.m_attendanceDoesntCreateDates = false;
             w.m_termsAreBins = false;
             w.m_maxExpectedTimeSlots = 1;
             w.m_maxExpectedDays = 2;
             w.m_maxExpectedTerms = 3;
             w.m_maxExpectedPeriods = 4;
             w.m_maxExpectedBins = 5;
             w.m_quotes = "\"";
             w.m_showInfo = true;
             w.m_minVersion = XVersion();
         },
         "#pragma creator \"zep\" \"1.2.3\"\r\n\r\n"
         "#pragma exportsource \"TVK SIS\"\r\n\r\n"
         "#pragma verify\r\n\r\n"
         "#pragma exportdate \"17/12/2026\"\r\n\r\n"
         "#pragma schoolname \"North\"\r\n\r\n"
         "#pragma dateformat \"dd/mm/yyyy\"\r\n\r\n" +
             tail +
             "#pragma gradesdontcreatesections\r\n\r\n"
             "#pragma maxexpectedtimeslots \"1\"\r\n\r\n"
             "#pragma maxexpecteddays \"2\"\r\n\r\n"
             "#pragma maxexpectedterms \"3\"\r\n\r\n"
             "#pragma maxexpectedperiods \"4\"\r\n\r\n"
             "#pragma maxexpectedbins \"5\"\r\n\r\n"
             "#pragma quotes \"\r\n\r\n"
             "#pragma showinfo\r\n\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.set(writer);
        EXPECT_EQ(PragmaBlock(), c.expected);
    }
    EXPECT_EQ(writer.m_exportDate.Format("YYYYMMDDHHNNSS"), XString("20261217090503"));
}

TEST_F(MasterTest, DeprecatedPragmaEndsTheRun) {
    writer.m_crsKeyInSecKey = true;
    SignalRecorder host(writer);
    EXPECT_THROW(PragmaBlock(), XException);
    EXPECT_TRUE(host.Has("log\t2\tCrsKeyInSecKey Pragma is deprecated. Do not use!\t"));
}

TEST_F(MasterTest, TimingDifferenceWrapsAtMidnight) {
    // StartImport records the start time, so the clock has to be set before it. The end, 0:00:20,
    // is then smaller than the start, 23:59:50, and the difference has to count across midnight:
    // 10 seconds before it and 20 after it make 0:00:30.
    clock.Set(2026, 12, 17, 23, 59, 50);
    writer.StartImport();
    clock.Set(2026, 12, 18, 0, 0, 20);
    EXPECT_EQ(WrittenBy([this](XFile &file) { writer.WriteTiming(file); }),
              "//  Timing \r\n//  Start: 23:59:50\r\n//  End: 0:00:20\r\n//  Difference: 0:00:30\r\n\r\n");
}

TEST_F(MasterTest, StartImportClearsTheHeadersButKeepsCustomFields) {
    writer.StartTable("Old", "Old.rxf");
    // This table is still open when StartImport runs, so both the list and the current header have
    // to be reset.
    writer.AddHeaderField("A", "src", "t", "#custombasicfield", "");
    XTextFile update;
    writer.StartUpdateFile(&update);
    // Closing the update file does not leave update mode; the StartImport below does.
    writer.CloseUpdateFile();
    EXPECT_TRUE(writer.IsUpdateMode());
    writer.StartImport();
    EXPECT_FALSE(writer.IsUpdateMode());
    EXPECT_EQ(writer.GetHeaders().GetCount(), 0);
    EXPECT_EQ(writer.GetCurrentHeader(), nullptr);
    EXPECT_EQ(writer.GetCustomFields().GetCount(), 1);
    writer.FinishImport();
    EXPECT_EQ(Master().find("// Old"), std::string::npos);
}

TEST_F(MasterTest, ClearRunDataForgetsTheHeaders) {
    Table("A", "A.rxf", {"x"});
    // B stays open here. Its header has to go as the current one too, or the writer would go on
    // pointing at an entry that its list no longer holds.
    writer.StartTable("B", "B.rxf");
    writer.ClearRunData();
    EXPECT_EQ(writer.GetHeaders().GetCount(), 0);
    EXPECT_EQ(writer.GetCurrentHeader(), nullptr);
}

// Pins the settings a writer has before a run touches it. Of the flags checked here, the
// attendance one starts as true.
TEST(RDEWriterLifecycle, FreshWriterDefaults) {
    FakeRecordSource writer;
    EXPECT_EQ(writer.GetDateFormat(), XString("mm/dd/yyyy"));
    EXPECT_EQ(writer.GetTimeFormat(), XString("HH:NN:SS AA"));
    EXPECT_EQ(writer.GetDateTimeFormat(), XString("mm/dd/yyyy HH:NN:SS AA"));
    EXPECT_TRUE(writer.m_attendanceDoesntCreateDates);
    EXPECT_FALSE(writer.m_crsKeyInSecKey || writer.m_verify || writer.m_showInfo ||
                 writer.m_gradesDontCreateSections || writer.m_termsAreBins);
    EXPECT_FALSE(writer.IsUpdateMode());
    EXPECT_EQ(writer.m_minVersion.Value(), 0u);
    // The count is asserted first because the next line dereferences the entry at index 0.
    ASSERT_EQ(writer.m_dailyHeaderNames.GetCount(), 1);
    EXPECT_EQ(*writer.m_dailyHeaderNames.GetAtAs<XString>(0), XString("AttTimeFrameRef"));
    EXPECT_EQ(writer.m_periodHeaderNames.GetCount(), 0);
    EXPECT_EQ(writer.m_updateFile, nullptr);
    EXPECT_FALSE(writer.m_updateDate.IsSet());
}

TEST(RDEWriterLifecycle, DestructorLogsItsStartAndEnd) {
    FrozenClock clock(2026, 3, 7);
    // Declared outside the block, as the lambda holds it by reference and is still called while
    // the writer is being destroyed. A recorder made after the writer inside the block would be
    // gone before the destructor logs.
    std::vector<std::string> lines;
    {
        FakeRecordSource writer;
        QObject::connect(&writer, &AppTaskBase::writeLog, [&lines](int level, QString message, QString) {
            lines.push_back(std::to_string(level) + " " + message.toStdString());
        });
    }
    // The log stamp puts the day first: 7 March is 07/03/2026, unlike the writer's default export
    // format.
    const std::vector<std::string> expected = {"7 07/03/2026|9:05:03 RDE Writer Desctructor start",
                                               "7 07/03/2026|9:05:03 RDE Writer Destructor end"};
    EXPECT_EQ(lines, expected);
}

TEST(XStringPairList, SortedByKeyInByteOrder) {
    // With this comparer the list is ordered by key bytes, so capitals come before small letters
    // and aunt follows MOM.
    XVector list(5, XStringPairCompare);
    for (const char *key : {"DAD", "AUNT", "aunt", "MOM"})
        list.Add(new XStringPair(key, "Family"));
    std::vector<std::string> keys;
    for (int i = 0; i < list.GetCount(); ++i)
        keys.push_back(list.GetAtAs<XStringPair>(i)->GetKey().GetText());
    EXPECT_EQ(keys, (std::vector<std::string>{"AUNT", "DAD", "MOM", "aunt"}));
    // The probe has an empty value and still finds the pair with the value Family: the key alone
    // decides a match.
    XStringPair probe("DAD", "");
    EXPECT_NE(list.Find(&probe), nullptr);
    // The pairs were made with new, so the list is emptied through this helper. It also accepts a
    // null list.
    DeleteXStringPairVector(&list);
    EXPECT_EQ(list.GetCount(), 0);
    DeleteXStringPairVector(nullptr);
}
