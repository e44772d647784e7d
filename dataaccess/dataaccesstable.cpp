// The abstract query table.
#include "dataaccesstable.h"

DataAccessTable::~DataAccessTable() = default;
