// The keyword constants: the command keyword registry and the texts code compares.
#include "commandkeyword.h"
#include "keywords.h"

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

TEST(Keywords, SharedTexts) {
    EXPECT_EQ(MessageKind::kTab, "\t");
    EXPECT_EQ(ParamType::kNoValueTypes, QStringList({"label", "header", "switch", "hidden"}));
    EXPECT_EQ(oneLineField("a\tb\r\nc"), "a b  c");
    EXPECT_TRUE(oneLineField(QString()).isEmpty());
}

} // namespace
