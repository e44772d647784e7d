// A column the export offers to Rookwarden as a user-definable custom field, written into the master
// file as one definition line.
#pragma once

#include "libraries/core/xobject.h"
#include "libraries/core/xstring.h"

class XFile;

class ZEPExpCustomField : public XObject {
public:
    ZEPExpCustomField(const XString &sourceField, const XString &title, const XString &kind,
                      const XString &extra);
    ~ZEPExpCustomField() override;

    const XString &GetSourceField() const { return m_sourceField; }
    const XString &GetTitle() const { return m_title; }
    const XString &GetKind() const { return m_kind; }
    const XString &GetExtra() const { return m_extra; }

    // kind "source" "title" "extra" CR LF, with every double quote removed from the four texts.
    void Write(XFile &file) const;

private:
    XString m_sourceField;
    XString m_title;
    XString m_kind;
    XString m_extra;
};
