// Creation of the ADO objects, the seam where tests put in failing or instrumented objects. The
// data-access layer creates every connection and record set through Factory::Current(); a test
// installs its own factory for its lifetime with ScopedFactory.
#pragma once

#include "adoconnection.h"
#include "adorecordset.h"
#include "comerror.h"

#include <memory>

namespace ado {

class Factory {
public:
    virtual ~Factory() = default;

    // Like CoCreateInstance and QueryInterface: S_OK and the new object, or a failure HRESULT and no
    // object. The built-in factory creates the objects of this layer over ODBC (OdbcConnection,
    // OdbcRecordset) and fails with CO_E_NOTINITIALIZED on a thread without ComInitialize.
    virtual HRESULT CreateConnection(std::shared_ptr<Connection> &out);
    virtual HRESULT CreateRecordset(std::shared_ptr<Recordset> &out);

    // The installed factory, else the built-in one.
    static Factory &Current();
    // Installs a factory (not owned; nullptr restores the built-in one).
    static void Install(Factory *factory);
};

// Installs a factory for the lifetime of this object and restores the one before.
class ScopedFactory {
public:
    explicit ScopedFactory(Factory &factory);
    ~ScopedFactory();
    ScopedFactory(const ScopedFactory &) = delete;
    ScopedFactory &operator=(const ScopedFactory &) = delete;

private:
    Factory *m_previous;
};

} // namespace ado
