// The parameter record and the decoding of encoded values.
#include "app/encodedvalue.h"
#include "app/paramrecord.h"

#include <gtest/gtest.h>

TEST(ParamRecordTest, DependencyMapAlwaysHoldsTheEmptyKey) {
    ParamRecord record("school", "School Number", "school", "school_list", "help", "");
    EXPECT_EQ(QStringList{""}, record.dependencyKeys.keys());
    record.addDependency("district");
    record.addDependency("district");
    EXPECT_EQ((QStringList{"", "district"}), record.dependencyKeys.keys());
    EXPECT_TRUE(record.valueEntries.isEmpty());
}

TEST(ParamRecordTest, DeleteParamRecordsEmptiesTheList) {
    QList<ParamRecord *> list{new ParamRecord("a", "A", "g", "edit", "", ""),
                              new ParamRecord("b", "B", "g", "edit", "", "")};
    deleteParamRecords(&list);
    EXPECT_TRUE(list.isEmpty());
    deleteParamRecords(nullptr);
}

TEST(EncodedValueTest, AlphabetIsUpperCaseHexadecimal) {
    EXPECT_STREQ("0123456789ABCDEF", kEncodedValueAlphabet);
    EXPECT_EQ(0, encodedSymbolValue('0'));
    EXPECT_EQ(15, encodedSymbolValue('F'));
    EXPECT_EQ(3, encodedSymbolValue('f'));
    EXPECT_EQ(3, encodedSymbolValue('Z'));
}

TEST(EncodedValueTest, DecodesPairsAndFlagsMalformedInput) {
    struct Case {
        const char *encoded;
        QString plain;
        bool malformed;
    };
    const Case cases[] = {
        {"", "", false},
        {"736563726574", "secret", false},
        {"41", "A", false},
        {"E9", QString(QChar(0xE9)), false},
        // A symbol outside the alphabet counts as 3, so two of them give "3" (code 51).
        {"ZZ", "3", true},
        {"4z", "C", true},
        {"6", "", true},
        // The lone last symbol is ignored, never read together with what lies past the end.
        {"41F", "A", true},
        {"736563726574a", "secret", true},
    };
    for (const Case &c : cases) {
        bool malformed = !c.malformed;
        EXPECT_EQ(c.plain, decodeEncodedValue(c.encoded, &malformed)) << c.encoded;
        EXPECT_EQ(c.malformed, malformed) << c.encoded;
    }
    EXPECT_EQ("A", decodeEncodedValue("41"));
}
