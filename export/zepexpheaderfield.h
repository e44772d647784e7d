// One column name of an export header.
#pragma once

#include "xobject.h"
#include "xstring.h"

class ZEPExpHeaderField : public XObject {
public:
    explicit ZEPExpHeaderField(const XString &name);
    ~ZEPExpHeaderField() override;

    const XString &GetName() const { return m_name; }

private:
    XString m_name;
};
