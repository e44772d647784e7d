// The keyword constants: the command keyword registry and the texts code compares.
#include "app/commandkeyword.h"
#include "app/keywords.h"
#include "libraries/core/xlog.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(CommandKeyword, RegistryHoldsEveryKeywordInConstructionOrder) {
    const std::vector<const CommandKeyword *> &registry = commandKeywordRegistry();
    ASSERT_EQ(registry.size(), 121u);
    std::map<QString, int> counts;
    for (size_t i = 0; i < registry.size(); ++i) {
        EXPECT_EQ(registry[i]->id(), static_cast<int>(i));
        ++counts[registry[i]->name()];
    }
    // Four names are built twice; every other name once.
    for (const auto &[name, count] : counts) {
        const bool twice = name == "help" || name == "test" || name == "school" || name == "destination";
        EXPECT_EQ(count, twice ? 2 : 1) << name.toStdString();
    }
    EXPECT_EQ(counts.size(), 117u);
    EXPECT_EQ(&Keyword::kHelp, registry.front());
}

TEST(CommandKeyword, ComparedExactlyAsText) {
    EXPECT_TRUE(QString("help") == Keyword::kHelp);
    EXPECT_TRUE(Keyword::kHelp2 == QString("help"));
    EXPECT_TRUE(QString("HELP") != Keyword::kHelp);
    EXPECT_EQ(Keyword::kPwdencode.name(), "pwdencode");
    EXPECT_EQ("--" + Keyword::kPath, "--path");
    const QString &asText = Keyword::kFilterdaily;
    EXPECT_EQ(asText, "filterdaily");
}

TEST(Keywords, LevelNamesArePaddedTo13) {
    for (int level = -1; level <= 9; ++level)
        EXPECT_EQ(LogLevel::name(level).size(), level == 6 ? 0 : 13) << level;
    EXPECT_EQ(LogLevel::name(7), "Informational");
    EXPECT_EQ(LogLevel::name(2), "Critical     ");
    EXPECT_TRUE(LogLevel::name(10).isEmpty());
}

// The two scales run in opposite directions: the same number is a different level on each, so every
// foundation level is pinned to its framework level by name and by number.
TEST(Keywords, FoundationLevelsTranslateToFrameworkLevels) {
    struct Case {
        int foundation;
        LogLevel::Level framework;
        int frameworkNumber;
    };
    const Case cases[] = {
        {XLog::kProprietary, LogLevel::kProprietary, 9},
        {XLog::kVerbose, LogLevel::kDebug, 8},
        {XLog::kDebug, LogLevel::kDebug, 8},
        {XLog::kTime, LogLevel::kInformational, 7},
        {XLog::kInfo, LogLevel::kInformational, 7},
        {XLog::kProgress, LogLevel::kProgress, 5},
        {XLog::kNote, LogLevel::kInformational, 7},
        {XLog::kWarning, LogLevel::kWarning, 4},
        {XLog::kError, LogLevel::kError, 3},
        {XLog::kFatal, LogLevel::kCritical, 2},
        {XLog::kNone, LogLevel::kNone, -1},
        {-1, LogLevel::kNone, -1},
        {11, LogLevel::kNone, -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(LogLevel::fromFoundation(c.foundation), c.framework) << c.foundation;
        EXPECT_EQ(static_cast<int>(c.framework), c.frameworkNumber) << c.foundation;
    }
    // The numbers the trap is made of: 8 is Error in the foundation and Debug in the framework.
    EXPECT_EQ(XLog::kError, 8);
    EXPECT_EQ(LogLevel::fromFoundation(8), LogLevel::kError);
    EXPECT_EQ(static_cast<int>(LogLevel::kDebug), 8);
}

TEST(Keywords, SharedTexts) {
    EXPECT_EQ(MessageKind::kTab, "\t");
    EXPECT_EQ(ParamType::kNoValueTypes, QStringList({"label", "header", "switch", "hidden"}));
    EXPECT_EQ(oneLineField("a\tb\r\nc"), "a b  c");
    EXPECT_TRUE(oneLineField(QString()).isEmpty());
}

} // namespace
