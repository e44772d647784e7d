// Host lines of the message writer: exact bytes, the stream each goes to, and the held-back
// "missing" lines.
#include "app/zepmessagewriter.h"

#include "support/streamcapture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// One row of the table below: a single call on a new writer and the exact bytes expected on both
// streams. Both are always compared, so a line sent to the wrong stream fails even when its text
// is right. The call is a stored function because the writer methods differ in name and number of
// arguments.
struct Case {
    const char *what;
    std::function<void(ZEPMessageWriter &)> call;
    std::string out;
    std::string err;
};

// A line is a keyword and its fields joined by tabs and closed by one newline. An empty field
// normally keeps its tab, so the host can count positions: five empty version fields give five
// tabs. The progress and warning texts differ, since an empty text drops its tab as well and
// leaves the bare keyword.
TEST(ZEPMessageWriter, LinesAndStreams) {
    // Three kinds of row guard easily broken rules. A progress total of 0 or -5 is printed, so a
    // missing total must not be recognised by testing for zero or below. An unknown list kind
    // becomes an error line on the other stream and its fields are lost. CR and LF are replaced
    // one by one, so "one\r\nline" gets two blanks and a trailing LF leaves a trailing blank.
    const Case cases[] = {
        {"version, all empty", [](ZEPMessageWriter &w) { w.outVersion("", "", "", "", ""); },
         "version\t\t\t\t\t\n", ""},
        {"version",
         [](ZEPMessageWriter &w) {
             w.outVersion("tvk", "2.2.0.0", "2.00.0033", "TVK (Data Extractor)", "/g.pdf");
         },
         "version\ttvk\t2.2.0.0\t2.00.0033\tTVK (Data Extractor)\t/g.pdf\n", ""},
        {"params", [](ZEPMessageWriter &w) { w.outParams("path", "folder", "RDE Folder", "Set it", ""); },
         "params\tpath\tfolder\tRDE Folder\tSet it\t\n", ""},
        {"hidden_param", [](ZEPMessageWriter &w) { w.outHiddenParam("k", "v", "d"); },
         "hidden_param\tk\tv\td\n", ""},
        {"tree", [](ZEPMessageWriter &w) { w.outTree("v", "k", "p", "n", "d"); }, "tree\tv\tk\tp\tn\td\n",
         ""},
        {"hidden", [](ZEPMessageWriter &w) { w.outHidden("k", "t", "n", "h", "d"); },
         "hidden\tk\tt\tn\th\td\n", ""},
        {"file", [](ZEPMessageWriter &w) { w.outFile("k", "txt", "d"); }, "file\tk\ttxt\td\n", ""},
        {"number", [](ZEPMessageWriter &w) { w.outNumber("k", "1", "d"); }, "number\tk\t1\td\n", ""},
        {"date", [](ZEPMessageWriter &w) { w.outDate("k", "s", "e", "d"); }, "date\tk\ts\te\td\n", ""},
        {"test puts the group before the result",
         [](ZEPMessageWriter &w) { w.outTest("success", "connection", "Connection Successful."); },
         "test\tconnection\tsuccess\tConnection Successful.\n", ""},
        {"status", [](ZEPMessageWriter &w) { w.outStatus("s", "d", "m"); }, "status\ts\td\tm\n", ""},
        {"manage", [](ZEPMessageWriter &w) { w.outManage("s", "m"); }, "manage\ts\tm\n", ""},
        {"progress 0", [](ZEPMessageWriter &w) { w.outProgress("start_progress", 0); }, "start_progress\t0\n",
         ""},
        {"progress without total", [](ZEPMessageWriter &w) { w.outProgress("end_progress"); },
         "end_progress\n", ""},
        {"progress negative", [](ZEPMessageWriter &w) { w.outProgress("start_progress", -5); },
         "start_progress\t-5\n", ""},
        {"inc_progress empty", [](ZEPMessageWriter &w) { w.outProgress_increment(""); }, "inc_progress\n",
         ""},
        {"inc_progress", [](ZEPMessageWriter &w) { w.outProgress_increment("Reading"); },
         "inc_progress\tReading\n", ""},
        {"warn_progress empty", [](ZEPMessageWriter &w) { w.outProgress_warning(); }, "warn_progress\n", ""},
        {"warn_progress", [](ZEPMessageWriter &w) { w.outProgress_warning("Slow"); }, "warn_progress\tSlow\n",
         ""},
        {"setting block", [](ZEPMessageWriter &w) { w.outSetting("start_setting"); }, "start_setting\n", ""},
        {"setting total", [](ZEPMessageWriter &w) { w.outSetting("x", 3); }, "x\t3\n", ""},
        {"setting 4", [](ZEPMessageWriter &w) { w.outSetting_increment("setting", "school", "path", "/x"); },
         "setting\tschool\tpath\t/x\n", ""},
        {"setting 5", [](ZEPMessageWriter &w) { w.outSetting_increment("setting", "g", "k", "v", "gr"); },
         "setting\tg\tk\tv\tgr\n", ""},
        {"school_list", [](ZEPMessageWriter &w) { w.outList("school_list", "school", "1", "North", ""); },
         "school_list\tschool\t1\tNorth\t\n", ""},
        {"bridgelist", [](ZEPMessageWriter &w) { w.outList("bridgelist", "teacher", "1", "A", "1"); },
         "bridgelist\tteacher\t1\tA\t1\n", ""},
        {"filter_list is no list kind",
         [](ZEPMessageWriter &w) { w.outList("filter_list", "a", "b", "c", "d"); }, "",
         "error\tlist\tList type not set up.\n"},
        {"list kinds are case-sensitive", [](ZEPMessageWriter &w) { w.outList("List", "a", "b", "c", "d"); },
         "", "error\tlist\tList type not set up.\n"},
        {"warning", [](ZEPMessageWriter &w) { w.outWarning("options", "Lacking required argument"); },
         "warning\toptions\tLacking required argument\n", ""},
        {"error", [](ZEPMessageWriter &w) { w.outError("App Problem", "x"); }, "", "error\tApp Problem\tx\n"},
        // A driver's error text must not break the host's fields or lines.
        {"TAB, CR and LF in a field become blanks",
         [](ZEPMessageWriter &w) { w.outError("Conn\tX", "line one\r\nline\ttwo\n"); }, "",
         "error\tConn X\tline one  line two \n"},
        {"UTF-8 whatever the locale",
         [](ZEPMessageWriter &w) { w.outWarning("school", QString::fromUtf8("Zürich")); },
         "warning\tschool\tZ\xc3\xbcrich\n", ""},
        {"progress text kept on one line", [](ZEPMessageWriter &w) { w.outProgress_increment("a\nb"); },
         "inc_progress\ta b\n", ""},
    };
    for (const Case &c : cases) {
        // A new writer for each row keeps lines held back by one call from showing up in the
        // output of the next.
        ZEPMessageWriter writer;
        // The capture has to exist before the call, because the writer prints during the call
        // itself.
        StreamCapture capture;
        c.call(writer);
        // The row's label is added to the message because all rows fail at this same source line.
        EXPECT_EQ(capture.out(), c.out) << c.what;
        EXPECT_EQ(capture.err(), c.err) << c.what;
    }
}

// Follows held lines from storage to release. They wait in the writer until a warning is written,
// then come out ahead of it in the order they were first added, without repeats.
TEST(ZEPMessageWriter, MissingLinesAreReleasedOnceBeforeTheWarning) {
    ZEPMessageWriter writer;
    // With true, both streams end up in out() in the order written. That is what lets the test
    // check that the missing lines, which belong to standard error, come before the warning on
    // standard output.
    StreamCapture capture(true);
    writer.outMissing("user", "User missing or blank.");
    writer.outMissing("pwdencode", "Password missing or blank.");
    // Repeats field and text of the first call, so it adds nothing. The earlier line keeps its
    // place.
    writer.outMissing("user", "User missing or blank.");
    // Same field but another text, so it is kept: duplicates are judged by the whole line and not
    // by the field alone.
    writer.outMissing("user", "Other text.");
    writer.outWarning("connection", "Required parameter missing.");
    // The second warning shows that the first release emptied the store. If it had not, the three
    // missing lines would be printed again here.
    writer.outWarning("again", "x");
    EXPECT_EQ(capture.out(), "missing\tuser\tUser missing or blank.\n"
                             "missing\tpwdencode\tPassword missing or blank.\n"
                             "missing\tuser\tOther text.\n"
                             "warning\tconnection\tRequired parameter missing.\n"
                             "warning\tagain\tx\n");
}

TEST(ZEPMessageWriter, MissingLinesGoToStandardErrorAndWarningToStandardOutput) {
    ZEPMessageWriter writer;
    // Without the argument the streams stay apart, so this test can show where each line goes but
    // not their relative order.
    StreamCapture capture;
    writer.outMissing("dsn", "DSN missing or blank.");
    // The line is still in the store at this point. The release comes with the warning below,
    // which also leaves the store empty.
    EXPECT_EQ(writer.heldBack().size(), 1);
    writer.outWarning("connection", "Required parameter missing.");
    EXPECT_TRUE(writer.heldBack().isEmpty());
    EXPECT_EQ(capture.out(), "warning\tconnection\tRequired parameter missing.\n");
    EXPECT_EQ(capture.err(), "missing\tdsn\tDSN missing or blank.\n");
}

// Covers the other two ways out of the store: an error line releases what is held, and
// clearMessages discards it unprinted.
TEST(ZEPMessageWriter, ErrorReleasesAndClearDropsHeldLines) {
    ZEPMessageWriter writer;
    {
        // The inner scope ends this capture before the next one starts, while the writer lives on
        // through both.
        StreamCapture capture;
        writer.outMissing("a", "A.");
        // "year" is not a known list kind, so the call ends in the error path. The held line comes
        // out first, which shows that errors raised inside the writer release the store just as a
        // direct outError does.
        writer.outList("year", "", "", "", "");
        EXPECT_EQ(capture.err(), "missing\ta\tA.\nerror\tlist\tList type not set up.\n");
    }
    StreamCapture capture;
    writer.outMissing("b", "B.");
    writer.outMissing("b\tc", "B\nC.");
    // Lines are stored in finished form: the tab and newline inside the fields are already blanks,
    // the separating tabs remain, and the closing newline is not part of the entry. Index 1 is the
    // second line added.
    EXPECT_EQ(writer.heldBack().at(1), "missing\tb c\tB C.");
    // Must come before the error, which would otherwise print both held lines in front of itself.
    writer.clearMessages();
    writer.outError("App Problem", "boom");
    EXPECT_EQ(capture.out(), "");
    EXPECT_EQ(capture.err(), "error\tApp Problem\tboom\n");
}

TEST(ZEPMessageWriter, OneProcessWideWriter) {
    ZEPMessageWriter *writer = ZEPMessageWriter::instance();
    // A fatal check, since the pointer is dereferenced below.
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer, ZEPMessageWriter::instance());
    // The class reports its own name only if it carries Qt's Q_OBJECT macro. Without it,
    // metaObject() would answer with the name of the base class.
    EXPECT_STREQ(writer->metaObject()->className(), "ZEPMessageWriter");
}

} // namespace
