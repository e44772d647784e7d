#include "rdewriter.h"

RDEWriter::RDEWriter() = default;
