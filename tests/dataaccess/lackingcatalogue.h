// A real ODBC driver made to lack catalogue functions, for the existence checks' tests on SQLite and
// PostgreSQL: the connections of the installed factory refuse the chosen catalogue schemas as ADO does
// for a schema its provider lacks (the driver manager's IM001), and ask the driver for everything else.
#pragma once

#include "platform/ado/adoconstants.h"
#include "platform/ado/adofactory.h"
#include "platform/ado/comerror.h"
#include "platform/ado/odbcconnection.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

class LackingCatalogueFactory : public ado::Factory {
public:
    // lacking: ado::adSchemaTables (SQLTables), ado::adSchemaColumns (SQLColumns).
    explicit LackingCatalogueFactory(std::set<int> lacking) : m_lacking(std::move(lacking)) {}

    ado::HRESULT CreateConnection(std::shared_ptr<ado::Connection> &out) override {
        out = std::make_shared<Connection>(*this);
        return ado::S_OK;
    }

    // The catalogue schemas asked for, refused ones included, in order.
    std::vector<int> asked;

private:
    class Connection : public ado::OdbcConnection {
    public:
        explicit Connection(LackingCatalogueFactory &factory) : m_factory(factory) {}
        std::shared_ptr<ado::Recordset> OpenSchema(int schema,
                                                   const std::vector<std::u16string> &restrictions) override {
            m_factory.asked.push_back(schema);
            if (m_factory.m_lacking.count(schema))
                throw ado::MakeAdoError(ado::adErrFeatureNotAvailable, u"ADODB.Connection");
            return ado::OdbcConnection::OpenSchema(schema, restrictions);
        }

    private:
        LackingCatalogueFactory &m_factory;
    };

    std::set<int> m_lacking;
};
