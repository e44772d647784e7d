// A field of a record set's current record. A field object stays tied to its record set and
// always answers for the record that is current when it is asked.
#pragma once

#include "adovariant.h"

#include <string>

namespace ado {

class Field {
public:
    virtual ~Field() = default;

    // The value of the current record, decoded when the record was fetched: VT_NULL for SQL NULL,
    // VT_BSTR for text, VT_DATE for dates and times, VT_DECIMAL for exact numerics, VT_ARRAY|VT_UI1
    // for binary data. Throws ComError adErrNoCurrentRecord at BOF or EOF, and DB_E_ERRORSOCCURRED
    // when the value could not be read (Status says why).
    virtual Variant Value() const = 0;
    // The same value without the copy Value makes, for a reader that only looks at it: a reference
    // that stays valid until the record set moves, requeries or closes. A field that keeps no value
    // of its own copies it into scratch and refers to that. Throws as Value does.
    virtual const Variant &ValueRef(Variant &scratch) const {
        scratch = Value();
        return scratch;
    }
    virtual std::u16string Name() const = 0;
    // ADO DataTypeEnum value of the column (adoconstants.h).
    virtual int Type() const = 0;
    // FieldAttributeEnum bits; adFldLong for long text and long binary columns.
    virtual int Attributes() const = 0;
    // Size of the current value: bytes for binary and wide text (2 per character), characters for
    // narrow text, the size of the type for numbers and dates, 0 for NULL.
    virtual int ActualSize() const = 0;
    // The next `size` bytes (binary: VT_ARRAY|VT_UI1) or characters (text: VT_BSTR; wide text counts
    // 2 bytes per character) of a long value, continuing where the last call on this record ended;
    // VT_NULL for a NULL value. Throws ComError adErrFeatureNotAvailable for a field that is not long.
    virtual Variant GetChunk(int size) = 0;
    // FieldStatusEnum value of the current value: adFieldOK, adFieldDataOverflow (a date or number
    // outside the variant's range), adFieldCantConvertValue (a value the driver could not convert);
    // adFieldUnavailable when there is no current record or the record set is closed. Never throws.
    virtual int Status() const = 0;
};

} // namespace ado
