// The file-or-console foundation log.
#include "xlogfile.h"

#include "osname.h"
#include "xdatetime.h"
#include "xexception.h"
#include "xtextfile.h"

#include <cstdio>
#include <cstring>

namespace {

// Read, write and append: the file keeps its content and entries go at its end.
const int kAppendMode = 6;
const char *const kLineEnd = "\r\n";
const char *const kHeaderDatePattern = "WWW, MMM DD, YYYY: HH:NN:SS AA";
const char *const kNoIndexExtension = ".noindex";

XLogFile g_foundationLog;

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
        XDateTime now;
        now.SetNow();
        // Later entries go to the dated file too, so one failure leaves one extra file.
        m_spec = DatedName(m_spec, now);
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
    try {
        m_file->Write(m_title);
        m_file->Write(kLineEnd);
        m_file->Write(now.Format(kHeaderDatePattern));
        m_file->Write(kLineEnd);
        m_file->Write("OS: ");
        m_file->Write(GetOsName());
        m_file->Write(kLineEnd);
        m_file->Write(kLineEnd);
    } catch (...) {
        CloseFile();
        throw;
    }
    CloseFile();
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
    try {
        m_file->Write(text);
        m_file->Write(kLineEnd);
    } catch (...) {
        CloseFile();
        throw;
    }
    CloseFile();
}

XFileSpec XLogFile::DatedName(const XFileSpec &file, const XDateTime &now) {
    const char *name = file.GetName();
    if (!name)
        return file;
    XString base(name);
    XString noIndex;
    const int noIndexLength = int(std::strlen(kNoIndexExtension));
    if (base.GetLength() > noIndexLength &&
        std::strcmp(base.GetText() + base.GetLength() - noIndexLength, kNoIndexExtension) == 0) {
        noIndex = kNoIndexExtension;
        base.Truncate(base.GetLength() - noIndexLength);
    }
    XString extension;
    if (const char *dot = std::strrchr(base.GetText(), '.')) {
        extension = dot;
        base.Truncate(int(dot - base.GetText()));
    }
    const XString yearMonth = "_" + now.Format("YYYYMM");
    if (const char *stamped = base.FindText(yearMonth.GetText()))
        base.Truncate(int(stamped - base.GetText()));

    XFileSpec dated(file);
    dated.SetName(base + "_" + now.Format("YYYYMMDDHHNNSS") + extension + noIndex);
    return dated;
}
