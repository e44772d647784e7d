// The foundation layer's file-or-console log. With a file set, each entry is appended to it as one
// CR LF line (the file is opened and closed around every entry, so it can be read or moved between
// entries); without one, entries go to standard output with their level name.
#pragma once

#include "xfilespec.h"
#include "xlog.h"
#include "xstring.h"

class XTextFile;

class XLogFile : public XLog {
public:
    XLogFile();
    ~XLogFile() override;
    XLogFile(const XLogFile &) = delete;
    XLogFile &operator=(const XLogFile &) = delete;

    // The file the entries are appended to (an empty spec: standard output) and the title its header
    // begins with.
    void SetFile(const XFileSpec &file, const char *title);
    const XFileSpec &GetFile() const { return m_spec; }
    const XString &GetTitle() const { return m_title; }
    // A disabled log writes nothing at all.
    void SetDisabled(bool disabled) { m_disabled = disabled; }

    // Appends the header: the title, the date and time as "WWW, MMM DD, YYYY: HH:NN:SS AA", and
    // "OS: " with the system's name, then an empty line. Nothing without a file or when disabled.
    void Start() override;
    void Stop() override;
    bool HasFile() const override;

protected:
    void Write(int level, const char *text) override;

private:
    // Opens the file for appending; when that fails, switches to the dated name, opens that and
    // writes why first. A second failure throws.
    void OpenForAppend();
    void CloseFile();

    bool m_disabled = false;
    XFileSpec m_spec;
    XString m_title;
    XTextFile *m_file = nullptr;
};

// The process's one foundation log: no file, display level Info. The program's commands log
// through the application's log manager, so it writes nothing in a run.
XLogFile &FoundationLog();
