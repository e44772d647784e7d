// One column name of an export header.
#include "zepexpheaderfield.h"

ZEPExpHeaderField::ZEPExpHeaderField(const XString &name) : m_name(name) {}

ZEPExpHeaderField::~ZEPExpHeaderField() = default;
