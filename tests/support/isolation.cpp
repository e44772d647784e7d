// Linked into every test program: before its first test, the program's user folders (HOME and the
// XDG folders) and its ODBC data sources (ODBCINI) move into a temporary folder of its own. unixODBC
// takes the home folder from the password file, not from HOME, so without a private ODBCINI it would
// read and write the real user's ~/.odbc.ini.
#include "testfolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class IsolatedEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        m_home = std::make_unique<testsupport::UserFolders>();
        m_odbc = std::make_unique<testsupport::ScopedEnvironment>();
        m_odbc->Set("ODBCINI", m_home->Path("odbc.ini"));
    }
    // The variables get their values back, and the folder goes, once the last test has run.
    void TearDown() override {
        m_odbc.reset();
        m_home.reset();
    }

private:
    std::unique_ptr<testsupport::UserFolders> m_home;
    std::unique_ptr<testsupport::ScopedEnvironment> m_odbc;
};

::testing::Environment *const kIsolatedEnvironment =
    ::testing::AddGlobalTestEnvironment(new IsolatedEnvironment);

} // namespace
