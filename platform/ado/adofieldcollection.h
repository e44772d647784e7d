// The Fields collection of a record set: its result columns, in SELECT-list order.
#pragma once

#include "adofield.h"
#include "adovariant.h"

#include <memory>

namespace ado {

class FieldCollection {
public:
    virtual ~FieldCollection() = default;

    virtual int Count() const = 0;
    // The field with that key: an integer variant (VT_I2 in practice) is a position counted from 0,
    // a VT_BSTR a column name (compared ignoring ASCII case). Throws ComError adErrItemNotFound for
    // a key that matches no field, adErrInvalidArgument for a key of another type, and
    // adErrObjectClosed when the record set is closed.
    virtual std::shared_ptr<Field> Item(const Variant &key) = 0;
};

} // namespace ado
