// A read of the source database that failed where the run needed its answer: a question of an
// existence check that ran but could not be read, or that the database refused for a table or column
// its catalogue lists, or the catalogue itself failing. It is no answer, so it never stands for a
// missing table or column; it fails the run with the driver's message. Callers that tell a failed read
// from a source that cannot be reached at all catch it before XException.
#pragma once

#include "libraries/core/xexception.h"

#include <string>

class SourceReadError : public XException {
public:
    explicit SourceReadError(const std::string &message);
};
