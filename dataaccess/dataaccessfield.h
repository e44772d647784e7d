// The database-neutral face of a field of the query model: the writer's column specs and the field
// readers name the value they want by this type.
#pragma once

#include "libraries/core/xobject.h"
#include "libraries/core/xstring.h"

class DataAccessField : public XObject {
public:
    ~DataAccessField() override;

    // The field's column name in its source table.
    virtual XString GetName() const = 0;
};
