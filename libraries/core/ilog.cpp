// The interface's destructor lives here so every log class shares one vtable home.
#include "ilog.h"

ILog::~ILog() = default;
