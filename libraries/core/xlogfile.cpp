// The file-or-console foundation log.
#include "xlogfile.h"

#include "osname.h"
#include "xdatetime.h"
#include "xexception.h"
#include "xtextfile.h"

#include <cstdio>

namespace {

// Read, write and append: the file keeps its content and entries go at its end.
const int kAppendMode = 6;
const char *const kLineEnd = "\r\n";
const char *const kHeaderDatePattern = "WWW, MMM DD, YYYY: HH:NN:SS AA";

XLogFile g_foundationLog;

// The file is closed after every entry, also when writing it failed, so other programs can read
// and rotate it between entries.
class ClosedAfterEntry {
public:
    explicit ClosedAfterEntry(XTextFile *file) : m_file(file) {}
    ~ClosedAfterEntry() {
        try {
            m_file->Close();
        } catch (...) {
            // Only after a failed entry: a complete one was flushed, and reported its failure.
        }
    }
    ClosedAfterEntry(const ClosedAfterEntry &) = delete;
    ClosedAfterEntry &operator=(const ClosedAfterEntry &) = delete;

private:
    XTextFile *m_file;
};

} // namespace

XLogFile &FoundationLog() { return g_foundationLog; }

XLogFile::XLogFile() = default;

XLogFile::~XLogFile() { Stop(); }

void XLogFile::SetFile(const XFileSpec &file, const char *title) {
    CloseFile();
    m_spec = file;
    m_title = title;
}

bool XLogFile::HasFile() const { return !m_spec.IsEmpty() && !m_spec.IsFolder(); }

void XLogFile::Stop() {
    delete m_file;
    m_file = nullptr;
}

void XLogFile::CloseFile() {
    if (m_file)
        m_file->Close();
}

void XLogFile::OpenForAppend() {
    if (!m_file)
        m_file = new XTextFile('\t', "", "", "", 0);
    try {
        m_file->Open(m_spec, kAppendMode, false);
    } catch (const XException &e) {
        const XString reason(e.what());
        // Later entries go to the dated file too, so one failure leaves one extra file.
        m_spec = m_spec.MakeDatedName();
        m_file->Open(m_spec, kAppendMode, false);
        m_file->Write("XLogFile::Start(): ");
        m_file->Write(reason);
        m_file->Write(kLineEnd);
    }
}

void XLogFile::Start() {
    if (m_disabled || !HasFile())
        return;
    XDateTime now;
    now.SetNow();
    OpenForAppend();
    const ClosedAfterEntry closer(m_file);
    m_file->Write(m_title);
    m_file->Write(kLineEnd);
    m_file->Write(now.Format(kHeaderDatePattern));
    m_file->Write(kLineEnd);
    m_file->Write("OS: ");
    m_file->Write(GetOsName());
    m_file->Write(kLineEnd);
    m_file->Write(kLineEnd);
    m_file->Flush();
}

void XLogFile::Write(int level, const char *text) {
    if (m_disabled)
        return;
    if (!HasFile()) {
        if (level == kNote)
            std::printf("%s\n", text);
        else
            std::printf("[%-7s] %s\n", LogLevelName(level), text);
        std::fflush(stdout);
        return;
    }
    OpenForAppend();
    const ClosedAfterEntry closer(m_file);
    m_file->Write(text);
    m_file->Write(kLineEnd);
    m_file->Flush();
}
