// The level filter of the foundation log: which entries are written, which throw, and how a
// formatted entry is cut.
#include "libraries/core/xexception.h"
#include "libraries/core/xlog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A log that records what reaches Write.
class RecordingLog : public XLog {
public:
    // Counted here so that StartStops can see the base class call Stop from Start.
    void Stop() override { ++stops; }
    bool HasFile() const override { return false; }

    std::vector<std::pair<int, std::string>> entries;
    int stops = 0;

protected:
    // The text is copied into a std::string, which must not be built from null. The entry logged
    // with nullptr arrives as "", so Log has to replace the null before it calls Write.
    void Write(int level, const char *text) override { entries.emplace_back(level, text); }
};

TEST(LogLevelName, NamesEveryLevel) {
    const char *const names[] = {"Proprietary", "Verbose", "Debug", "Time",  "Info", "Progress",
                                 "Note",        "Warning", "Error", "Fatal", "None"};
    for (int level = 0; level <= 10; ++level)
        EXPECT_STREQ(names[level], LogLevelName(level));
    // -1 and 11 lie just outside the named range of 0 to 10, where a table lookup without a bounds
    // check would go wrong.
    for (int level : {-1, 11, 1000})
        EXPECT_STREQ("Unknown", LogLevelName(level));
}

TEST(XLog, WritesFromTheDisplayLevelAndThrowsFromTheThrowLevel) {
    RecordingLog log;
    EXPECT_EQ(4, log.GetDisplayLevel());
    EXPECT_EQ(9, log.GetThrowLevel());
    // The loop ends at 8 because level 9 reaches the default throw level and would leave the test
    // by an exception.
    for (int level = 0; level <= 8; ++level)
        log.Log(level, "entry");
    ASSERT_EQ(5u, log.entries.size()); // 4 to 8
    EXPECT_EQ(4, log.entries.front().first);
    EXPECT_EQ(8, log.entries.back().first);

    try {
        log.Log(9, "fatal entry");
        FAIL() << "nothing thrown";
    } catch (const XException &e) {
        EXPECT_STREQ("fatal entry", e.what());
        EXPECT_EQ(0, e.GetCode());
    }
    ASSERT_EQ(6u, log.entries.size()); // written first, then thrown
    EXPECT_EQ("fatal entry", log.entries.back().second);

    // A throw level below the display level throws without writing.
    log.SetDisplayLevel(7);
    log.SetThrowLevel(5);
    EXPECT_THROW(log.Log(6, "quiet"), XException);
    EXPECT_EQ(6u, log.entries.size());
    // Level 4 is under both the display level 7 and the throw level 5, so the null text is neither
    // written nor thrown.
    log.Log(4, nullptr);
    log.SetDisplayLevel(0);
    // Raised above 10, so that the next entry is written without a throw.
    log.SetThrowLevel(11);
    log.Log(10, nullptr);
    EXPECT_EQ("", log.entries.back().second);
}

TEST(XLog, FormattedEntriesAreCutAt2048Characters) {
    RecordingLog log;
    log.Logf(4, "%s=%d%%", "count", 42);
    EXPECT_EQ("count=42%", log.entries.back().second);
    // With its brackets the entry has 3002 characters; the cut at 2048 keeps "<" and 2047 x, and
    // the closing bracket is lost.
    std::string longText(3000, 'x');
    log.Logf(4, "<%s>", longText.c_str());
    EXPECT_EQ("<" + std::string(2047, 'x'), log.entries.back().second);
    EXPECT_THROW(log.Logf(9, "%d", 9), XException);
}

TEST(XLog, StartStops) {
    RecordingLog log;
    log.Start();
    EXPECT_EQ(1, log.stops);
}

} // namespace
