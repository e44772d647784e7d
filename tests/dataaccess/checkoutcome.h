// The three ways an existence check can end, for tests that compare them in tables of cases: the name
// exists, it is missing, or the check could not read its answer (SourceReadError, whose text is kept).
#pragma once

#include "dataaccess/odbcdataaccess.h"
#include "dataaccess/sourcereaderror.h"

#include <string>

enum CheckOutcome { kMissing, kExists, kReadError };

// A table check (field null) or a field check on the access object's open connection.
inline CheckOutcome AskCheck(ODBCDataAccess &access, const char *table, const char *field,
                             std::string &message) {
    message.clear();
    try {
        const bool exists = field ? access.DoFieldExists(table, field) : access.DoTableExists(table);
        return exists ? kExists : kMissing;
    } catch (const SourceReadError &error) {
        message = error.what();
        return kReadError;
    }
}
