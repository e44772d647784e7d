// One column name of an export header.
#pragma once

#include "libraries/core/xobject.h"
#include "libraries/core/xstring.h"

class ZEPExpHeaderField : public XObject {
public:
    explicit ZEPExpHeaderField(const XString &name);
    ~ZEPExpHeaderField() override;

    const XString &GetName() const { return m_name; }

private:
    XString m_name;
};
