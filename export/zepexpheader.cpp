// The description of one export table and the lines it writes into the master and update files.
#include "zepexpheader.h"

#include "exportvalue.h"
#include "libraries/core/xfile.h"
#include "zepexpheaderfield.h"

ZEPExpHeader::ZEPExpHeader(const XString &title, const XString &fileName)
    : ZEPExpHeader(title, fileName, false) {}

ZEPExpHeader::ZEPExpHeader(const XString &title, const XString &fileName, bool safeInclude)
    : m_title(title), m_fileName(fileName), m_safeInclude(safeInclude), m_fields(5) {}

ZEPExpHeader::~ZEPExpHeader() { m_fields.DeleteAll(); }

void ZEPExpHeader::AddField(const XString &name) { m_fields.Append(new ZEPExpHeaderField(name)); }

XString ZEPExpHeader::GetFieldName(int index) const {
    const ZEPExpHeaderField *field = m_fields.GetAtAs<ZEPExpHeaderField>(index);
    return field ? field->GetName() : XString();
}

// Titles and names are texts of the code, but a line break in one would still start a new line of the
// master file, so they are flattened like every other value.
void ZEPExpHeader::WriteHeaderLines(XFile &file) const {
    XString text("// ");
    text += FlattenExportValue(m_title);
    text += "\r\n";
    for (int i = 0; i < m_fields.GetCount(); ++i) {
        if (i > 0)
            text += "\t";
        text += FlattenExportValue(m_fields.GetAtAs<ZEPExpHeaderField>(i)->GetName());
    }
    text += "\r\n";
    file.Write(text);
}

void ZEPExpHeader::WriteInclude(XFile &file) const {
    file.Write(XString("#include ") + FlattenExportValue(m_fileName).Quoted() + "\r\n");
}

void ZEPExpHeader::WriteSafeInclude(XFile &file) const {
    file.Write(XString("#safeinclude ") + FlattenExportValue(m_fileName).Quoted() + "\r\n");
}

void ZEPExpHeader::WriteEndMarker(XFile &file) const { file.Write("*\r\n\r\n"); }

void ZEPExpHeader::WriteIndexEntry(XFile &file) const {
    if (m_fields.GetCount() == 0)
        return;
    WriteHeaderLines(file);
    if (m_safeInclude)
        WriteSafeInclude(file);
    else
        WriteInclude(file);
    WriteEndMarker(file);
}

void DeleteObjectVector(XVector &vector) { vector.DeleteAll(); }
