// A custom field and its definition line in the master file.
#include "zepexpcustomfield.h"

#include "exportvalue.h"
#include "libraries/core/xfile.h"

ZEPExpCustomField::ZEPExpCustomField(const XString &sourceField, const XString &title, const XString &kind,
                                     const XString &extra)
    : m_sourceField(sourceField), m_title(title), m_kind(kind), m_extra(extra) {}

ZEPExpCustomField::~ZEPExpCustomField() = default;

namespace {
// The importer reads each part up to the next double quote, and a line break would end the definition
// early (or start a directive), so both kinds of character are kept out of the parts.
XString DefinitionPart(const XString &text) {
    XString part = FlattenExportValue(text);
    part.RemoveChars("\"");
    return part;
}
} // namespace

void ZEPExpCustomField::Write(XFile &file) const {
    XString line = DefinitionPart(m_kind);
    line += " ";
    line += DefinitionPart(m_sourceField).Quoted();
    line += " ";
    line += DefinitionPart(m_title).Quoted();
    line += " ";
    line += DefinitionPart(m_extra).Quoted();
    line += "\r\n";
    file.Write(line);
}
