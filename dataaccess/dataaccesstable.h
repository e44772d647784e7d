// The database-neutral face of a table of the query model: the writer and the data-access base pass
// tables around by this type, the ODBC layer gives them their SQL form.
#pragma once

#include "libraries/core/xobject.h"
#include "libraries/core/xstring.h"

class DataAccessTable : public XObject {
public:
    ~DataAccessTable() override;

    // The text the FROM list writes for the table.
    virtual XString GetName() const = 0;
};
