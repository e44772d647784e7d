// The writer of the import folder (first form).
#pragma once

#include "bridgetaskbase.h"

class RDEWriter : public BridgeTaskBase {
public:
    RDEWriter();
};
