// The writer's list of custom fields.
#include "zepexpcustomfieldlist.h"

#include "libraries/core/xstring.h"
#include "zepexpcustomfield.h"

ZEPExpCustomFieldList::ZEPExpCustomFieldList() : XVector(20), m_names(20, CompareXStrings) {}

ZEPExpCustomFieldList::~ZEPExpCustomFieldList() {
    DeleteAll();
    m_names.DeleteAll();
}

ZEPExpCustomField *ZEPExpCustomFieldList::Add(const XString &sourceField, const XString &title,
                                              const XString &kind, const XString &extra) {
    XString key(sourceField);
    if (m_names.Find(&key))
        return nullptr;
    // The index gets its own heap string because the destructor deletes the fields and the names
    // separately; one object shared by both lists would be deleted twice.
    m_names.Add(new XString(sourceField));
    auto *field = new ZEPExpCustomField(sourceField, title, kind, extra);
    Append(field);
    return field;
}

void ZEPExpCustomFieldList::WriteAll(XFile &file) const {
    // Walks the base vector rather than m_names, whose byte order would put "a" before an earlier
    // added "b".
    for (int i = 0; i < GetCount(); ++i)
        GetAtAs<ZEPExpCustomField>(i)->Write(file);
}
