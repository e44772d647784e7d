// A connection's Errors collection: the provider's errors of its last failed call, in the order
// the driver reported them; emptied when the connection or a query on it is opened again.
#pragma once

#include "adoerror.h"

#include <vector>

namespace ado {

class ErrorCollection {
public:
    int Count() const { return static_cast<int>(m_errors.size()); }
    // Throws ComError adErrItemNotFound for an index outside 0 .. Count-1.
    const Error &Item(int index) const;

    void Clear() { m_errors.clear(); }
    void Append(Error error) { m_errors.push_back(std::move(error)); }

private:
    std::vector<Error> m_errors;
};

} // namespace ado
