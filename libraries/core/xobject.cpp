// Out-of-line virtual destructor, so the class has one home for its type information.
#include "xobject.h"

XObject::~XObject() = default;
