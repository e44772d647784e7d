// The failed read of the source database that an existence check raises.
#include "sourcereaderror.h"

SourceReadError::SourceReadError(const std::string &message) : XException(message, 0) {}
