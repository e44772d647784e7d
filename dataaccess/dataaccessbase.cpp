#include "dataaccessbase.h"

DataAccessBase::DataAccessBase() = default;
