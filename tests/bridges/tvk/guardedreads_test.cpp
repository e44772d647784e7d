// The converters that guard their read (grade value and score key, discipline key, code and relation
// descriptions): a field the record lacks or a value the driver refused to convert gives their
// fallback text, while a read the driver failed is no answer and goes on to fail the table.
#include "enginetestfixture.h"

#include "dataaccess/odbcfield.h"
#include "dataaccess/odbctable.h"
#include "libraries/core/xexception.h"
#include "platform/ado/adoconstants.h"

#include <map>
#include <string>

namespace {

// The engine whose text read of one chosen field fails as a field read fails, with the status as
// the exception's code.
class FailingReadEngine : public TestEngine {
public:
    XString GetStringValue(DataAccessField *field) override {
        if (field && field == failing)
            throw XException("[SQLite]driver lost the row Field Status: test", status);
        return TestEngine::GetStringValue(field);
    }
    DataAccessField *failing = nullptr;
    int status = 0;
};

class GuardedReads : public ::testing::Test {
protected:
    void SetUp() override {
        m_dsn.Exec("CREATE TABLE STU (Snum TEXT, qpt_Num TEXT, Code TEXT, inum TEXT, Race TEXT, "
                   "Relation TEXT);"
                   "INSERT INTO STU VALUES ('1003', '85.0000', 'A', '1', '1', 'M');");
        m_engine.Connect(m_dsn.ConnectionString().c_str());
        ODBCTable *table = m_engine.AddTable("STU", "students", true);
        for (const char *name : {"Snum", "qpt_Num", "Code", "inum", "Race", "Relation"})
            m_fields[name] = m_engine.CheckAndAddField(table, name, true);
        ASSERT_TRUE(m_engine.OpenQuery());
        ASSERT_TRUE(m_engine.GetFirstRecord());
        m_engine.m_fieldSlots[ExpEngine::kSlotStudentKey] = m_fields["Snum"];
        m_engine.Code("stu", "race", "1", "White");
        m_engine.Code("stg", "relation", "M", "Mother");
    }
    void TearDown() override {
        m_engine.SetCurrentColumn(nullptr);
        m_engine.CloseQuery();
        m_engine.Disconnect();
    }

    void SetColumn(const char *name) {
        m_column = std::make_unique<ColumnSpec>(m_fields[name], name, ColumnConverter(), 0);
        m_engine.SetCurrentColumn(m_column.get());
    }

    testsupport::UserFolders m_home;
    OdbcTestDsn m_dsn{OdbcTestDsn::UniqueName("TVKGUARD")};
    FailingReadEngine m_engine;
    std::map<std::string, ODBCField *> m_fields;
    std::unique_ptr<ColumnSpec> m_column;
};

TEST_F(GuardedReads, OnlyAMissingOrRefusedValueGivesTheFallback) {
    struct Converter {
        const char *name;
        XString (ExpEngine::*convert)();
        const char *column;
        const char *read;     // the text when the read succeeds
        const char *fallback; // the text when the read finds no value
    };
    const Converter converters[] = {
        {"grade value", &ExpEngine::GradeValueField, "qpt_Num", "85", ""},
        {"grade score key", &ExpEngine::GradeScoreKeyField, "Code", "gs_A", ""},
        {"discipline key", &ExpEngine::DisciplineKeyField, "inum", "1003_1", "1003"},
        {"code description", &ExpEngine::CodeDescriptionField, "Race", "White", ""},
        {"relation description", &ExpEngine::RelationDescriptionField, "Relation", "Mother", ""},
        {"guardian relation", &ExpEngine::GuardianRelationField, "Relation", "Mother", "Guardian"},
        {"emergency relation", &ExpEngine::EmergencyRelationField, "Relation", "Mother", "Emergency"},
    };
    struct Failure {
        const char *name;
        int status;
        bool answered; // true: the converter's fallback; false: the read error goes on
    };
    const Failure failures[] = {
        {"a field the record lacks", 16, true},
        {"a value the driver could not convert", ado::adFieldCantConvertValue, true},
        {"a value beyond its type", ado::adFieldDataOverflow, true},
        {"a read the driver failed", ado::adFieldUnavailable, false},
        {"a failure without a field status", 0, false},
    };
    for (const Converter &c : converters) {
        SCOPED_TRACE(c.name);
        SetColumn(c.column);
        m_engine.failing = nullptr;
        EXPECT_STREQ((m_engine.*c.convert)().GetText(), c.read);
        for (const Failure &f : failures) {
            SCOPED_TRACE(f.name);
            m_engine.failing = m_fields[c.column];
            m_engine.status = f.status;
            if (f.answered) {
                EXPECT_STREQ((m_engine.*c.convert)().GetText(), c.fallback);
                continue;
            }
            try {
                const XString text = (m_engine.*c.convert)();
                ADD_FAILURE() << "gave \"" << text.GetText() << "\"";
            } catch (const XException &e) {
                EXPECT_NE(std::string(e.what()).find("driver lost the row"), std::string::npos) << e.what();
            }
        }
    }
}

// A failed read of another column of the record (the student key in its slot) is never guarded: the
// discipline key does not lose its student part.
TEST_F(GuardedReads, TheStudentKeyOfADisciplineKeyIsNotGuarded) {
    SetColumn("inum");
    m_engine.failing = m_fields["Snum"];
    m_engine.status = ado::adFieldUnavailable;
    EXPECT_THROW(m_engine.DisciplineKeyField(), XException);
}

// With the real field readers: a field past the end of the query's columns is a field the record
// lacks, and gives the fallback.
TEST_F(GuardedReads, AColumnNotInTheResultGivesTheFallback) {
    ODBCTable &table = m_fields["Relation"]->GetTable();
    ODBCField pastTheEnd(table, "Relation", 40);
    ColumnSpec column(&pastTheEnd, "Relation", ColumnConverter(), 0);
    m_engine.SetCurrentColumn(&column);
    EXPECT_STREQ(m_engine.GuardianRelationField().GetText(), "Guardian");
    EXPECT_STREQ(m_engine.GradeValueField().GetText(), "");
    m_engine.SetCurrentColumn(nullptr);
}

} // namespace
