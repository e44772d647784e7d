// The built-in factory of the ADO objects and the seam that replaces it.
#include "adofactory.h"

#include "cominit.h"
#include "odbcconnection.h"
#include "odbcrecordset.h"

namespace ado {

namespace {
// Hands out connections and record sets through one process-wide pointer, which is not owned:
// Factory::Current() answers with the installed factory, or with a static built-in one while the
// pointer is null. ScopedFactory objects must end in reverse order of creation, since each puts
// back the pointer it found.
Factory *g_installed = nullptr;
}

HRESULT Factory::CreateConnection(std::shared_ptr<Connection> &out) {
    // Cleared before the check, so a failed call leaves no earlier object in out.
    out.reset();
    if (ComInitCount() == 0)
        return CO_E_NOTINITIALIZED;
    out = std::make_shared<OdbcConnection>();
    return S_OK;
}

HRESULT Factory::CreateRecordset(std::shared_ptr<Recordset> &out) {
    out.reset();
    if (ComInitCount() == 0)
        return CO_E_NOTINITIALIZED;
    out = std::make_shared<OdbcRecordset>();
    return S_OK;
}

Factory &Factory::Current() {
    static Factory builtIn;
    return g_installed ? *g_installed : builtIn;
}

void Factory::Install(Factory *factory) { g_installed = factory; }

ScopedFactory::ScopedFactory(Factory &factory) : m_previous(g_installed) { Factory::Install(&factory); }

ScopedFactory::~ScopedFactory() { Factory::Install(m_previous); }

} // namespace ado
