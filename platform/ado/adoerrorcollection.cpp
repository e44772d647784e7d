// The Errors collection of a connection.
#include "adoerrorcollection.h"

#include "comerror.h"

namespace ado {

const Error &ErrorCollection::Item(int index) const {
    if (index < 0 || index >= Count())
        throw MakeAdoError(adErrItemNotFound, u"ADODB.Errors");
    return m_errors[static_cast<size_t>(index)];
}

} // namespace ado
