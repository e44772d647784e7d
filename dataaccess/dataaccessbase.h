// The database-neutral access layer (first form).
#pragma once

#include "rdewriter.h"

class DataAccessBase : public RDEWriter {
public:
    DataAccessBase();
};
