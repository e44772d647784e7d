// The custom fields declared by the export tables, in the order added, with no two of the same source
// field name (exact byte comparison, so names differing only in case are two fields).
#pragma once

#include "libraries/core/xvector.h"

class XFile;
class XString;
class ZEPExpCustomField;

class ZEPExpCustomFieldList : public XVector {
public:
    ZEPExpCustomFieldList();
    // Deletes the fields and the name index.
    ~ZEPExpCustomFieldList() override;

    // The new field, or null (and nothing changes) when the source field name is in the list already.
    ZEPExpCustomField *Add(const XString &sourceField, const XString &title, const XString &kind,
                           const XString &extra);
    // The definition line of every field, in the order added.
    void WriteAll(XFile &file) const;

private:
    // Owned copies of the source field names, sorted by byte order.
    XVector m_names;
};
