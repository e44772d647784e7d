// The scaffolding of the engine's table tests against a real SQLite TVK database read through ODBC:
// an engine with the run settings and look-ups the tests set opened up, a temporary HOME that holds
// the import folder, a private data source, the TVK schema of a column layout, rows by their TopSpeed
// column names, and the engine's log (recorded by the recorder of tests/support), written files and
// headers as texts. Each test program includes it once; a fixture of its own derives from EngineTest
// with the data-source prefix of the program and adds what only its tests need.
#pragma once

#include "bridges/tvk/expengine.h"
#include "export/columnspec.h"
#include "export/zepexpheader.h"
#include "samples/tvksampledatabase.h"
#include "support/odbctestdsn.h"
#include "support/signalrecorder.h"
#include "support/testfolder.h"

#include <QFile>
#include <QObject>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The engine with the run settings, look-ups and current column a test sets opened up.
class TestEngine : public ExpEngine {
public:
    using BridgeTaskBase::m_schoolYear;
    using ExpEngine::m_codeTables;
    using ExpEngine::m_fieldSlots;
    using ExpEngine::m_inactiveDate;
    using ExpEngine::m_includedStaff;
    using ExpEngine::m_includedStudents;
    using ExpEngine::m_maskStaff;
    using ExpEngine::m_maskStudents;
    using ExpEngine::m_medHistKey;
    using ExpEngine::m_sqlLayout;
    using RDEWriter::m_nameFormat;

    void Include(const char *key, const char *substitute = "") {
        AddPair(m_includedStudents, key, substitute);
    }
    void Include(XVector &lookup, const char *key, const char *substitute) {
        AddPair(lookup, key, substitute);
    }
    void IncludeStaff(const char *key, const char *substitute) { AddPair(m_includedStaff, key, substitute); }
    // A code description by the code table's file and field.
    void Code(const char *file, const char *field, const char *code, const char *description) {
        AddPair(*m_codeTables[CodeTableIndex(file, field)], code, description);
    }
    // A code description by the code table's index.
    void AddCode(int table, const char *code, const char *description) {
        AddPair(*m_codeTables[table], code, description);
    }
    void SetCurrentColumn(ColumnSpec *spec) { m_currentColumn = spec; }
};

// One table row: TopSpeed column names and their values as SQL text.
using Row = std::vector<std::pair<std::string, std::string>>;

// A text value as SQL text (no quote inside).
inline std::string Text(const std::string &text) { return "'" + text + "'"; }

class EngineTest : public ::testing::Test {
protected:
    explicit EngineTest(const char *dsnPrefix)
        : m_dsnPrefix(dsnPrefix), m_dsn(OdbcTestDsn::UniqueName(m_dsnPrefix)) {}

    void SetUp() override {
        m_import = QString::fromStdString(m_home.Path("import"));
        ASSERT_TRUE(m_engine->SetRDEFolder(m_import));
    }
    void TearDown() override { m_engine->Disconnect(); }

    // A DSN name for a further data source of a test.
    std::string UniqueDsnName() const { return OdbcTestDsn::UniqueName(m_dsnPrefix); }

    // An empty TVK schema of the layout; the engine reads it in that layout.
    void Schema(TvkLayout layout) {
        WriteTvkSchema(m_dsn.DatabaseFile(), layout);
        m_layout = layout;
        m_engine->m_sqlLayout = layout == TvkLayout::Sql;
    }
    // One row; the columns by their TopSpeed names, the values as SQL text.
    void Insert(const std::string &table, const Row &row) {
        std::string columns, values;
        for (const auto &[column, value] : row) {
            columns += (columns.empty() ? "\"" : ", \"") + TvkColumnName(table, column, m_layout) + "\"";
            values += (values.empty() ? "" : ", ") + value;
        }
        m_dsn.Exec("INSERT INTO " + table + " (" + columns + ") VALUES (" + values + ");");
    }
    void Connect() { m_engine->Connect(m_dsn.ConnectionString().c_str()); }

    bool Logged(const std::string &line) const {
        return std::find(m_log.begin(), m_log.end(), line) != m_log.end();
    }
    // A file of the import folder; "<missing>" when there is none. The export files written so far
    // are put in place first, as the end of the table step does.
    std::string File(const char *name) const {
        m_engine->PublishExportFiles();
        QFile file(m_import + "/" + name);
        if (!file.open(QIODevice::ReadOnly))
            return "<missing>";
        return file.readAll().toStdString();
    }
    // The last table's title and column names as "title: a,b,c".
    std::string LastHeader() const {
        const XVector &headers = m_engine->GetHeaders();
        auto *header = headers.GetAtAs<ZEPExpHeader>(headers.GetCount() - 1);
        std::string text = std::string(header->GetTitle().GetText()) + ":";
        for (int i = 0; i < header->GetFieldCount(); ++i)
            text += std::string(i ? "," : " ") + header->GetFieldName(i).GetText();
        return text;
    }

    std::string m_dsnPrefix;
    testsupport::UserFolders m_home;
    OdbcTestDsn m_dsn;
    QString m_import;
    TvkLayout m_layout = TvkLayout::TopSpeed;
    std::unique_ptr<TestEngine> m_engine = std::make_unique<TestEngine>();
    // The engine's signals; its log lines as "level message". The recorder stops recording before the
    // engine's destructor logs.
    testsupport::SignalRecorderOf<AppTaskBase> m_signals{*m_engine};
    std::vector<std::string> &m_log = m_signals.levelMessages;
};

// A fixture run once for each column layout, the test's parameter.
template <class Fixture>
class EngineLayoutTest : public Fixture, public ::testing::WithParamInterface<TvkLayout> {
protected:
    using Fixture::Fixture;
};
