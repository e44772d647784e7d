// The description of one export table opened in a run: its title, its per-table file, whether the
// master file includes it with the safe-include directive, and its column names. It writes its own
// index entry into the master file and the frame of its section into an update file.
#pragma once

#include "libraries/core/xobject.h"
#include "libraries/core/xstring.h"
#include "libraries/core/xvector.h"

class XFile;

class ZEPExpHeader : public XObject {
public:
    ZEPExpHeader(const XString &title, const XString &fileName);
    ZEPExpHeader(const XString &title, const XString &fileName, bool safeInclude);
    ~ZEPExpHeader() override;

    ZEPExpHeader(const ZEPExpHeader &) = delete;
    ZEPExpHeader &operator=(const ZEPExpHeader &) = delete;

    void AddField(const XString &name);

    const XString &GetTitle() const { return m_title; }
    const XString &GetFileName() const { return m_fileName; }
    bool IsSafeInclude() const { return m_safeInclude; }
    int GetFieldCount() const { return m_fields.GetCount(); }
    // The column name at index; "" outside the range.
    XString GetFieldName(int index) const;

    // "// " + title, CR LF, then the column names joined by TAB, CR LF (an empty line without names).
    void WriteHeaderLines(XFile &file) const;
    void WriteInclude(XFile &file) const;
    void WriteSafeInclude(XFile &file) const;
    // "*" CR LF CR LF.
    void WriteEndMarker(XFile &file) const;
    // Header lines, the include directive and the end marker; nothing for a header without names.
    void WriteIndexEntry(XFile &file) const;

private:
    XString m_title;
    XString m_fileName;
    bool m_safeInclude;
    // Owned ZEPExpHeaderField items in declaration order.
    XVector m_fields;
};

// Deletes every item of the vector through its virtual destructor and empties the vector.
void DeleteObjectVector(XVector &vector);
