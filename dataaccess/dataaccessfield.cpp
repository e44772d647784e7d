// The abstract query field.
#include "dataaccessfield.h"

DataAccessField::~DataAccessField() = default;
