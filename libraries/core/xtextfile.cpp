// XTextFile reads byte by byte through the read window of XFile, stepping back one byte where a
// byte that ends a token belongs to what follows.
#include "xtextfile.h"

#include <cstring>
#include <new>
#include <string>

#include "platform/win32/win32error.h"
#include "platform/win32/win32text.h"
#include "xexception.h"

namespace {

// Reads delimited text token by token and writes it field by field. OpenForRead probes the start
// of the file to settle line ends and code pages; ReadToken then collects raw bytes through Get
// and passes the finished token to Convert. ReadToken leaves a line end unread, so the caller has
// to step over it with SkipLineEnds or SkipToLineEnd, which also count the lines. Writing shares
// only the separator with reading, and a flag for the start of a line decides where that separator
// goes.
constexpr char kBlank = ' ';
constexpr char kCR = '\r';
constexpr char kLF = '\n';
// A token's storage grows this many bytes at a time.
constexpr std::size_t kTokenGrowth = 255;
// How much of the start of a file shows its line ends.
constexpr unsigned kProbeSize = 1023;

// strchr also finds the terminator of set, so a NUL byte is ruled out first.
bool Contains(const char *set, char c) {
    return set != nullptr && c != '\0' && std::strchr(set, c) != nullptr;
}

// TAB and 0x20..0xFE are text; other control bytes and 0xFF are dropped.
bool IsTokenByte(int c) { return c == '\t' || (c >= 0x20 && c <= 0xFE); }

} // namespace

XTextFile::XTextFile(char separator, const XString &openQuotes, const XString &closeQuotes,
                     const XString &noEscapeQuotes, int codePageMode)
    : m_line(1), m_separator(separator), m_openQuotes(openQuotes), m_closeQuotes(closeQuotes),
      m_noEscapeQuotes(noEscapeQuotes), m_codePageMode(codePageMode), m_lineEndKind(kLineEndUnknown),
      m_targetCodePage(0), m_sourceCodePage(0), m_atLineStart(true) {
    // A line is written field by field and separator by separator: one system call each would
    // cost more than the writing itself.
    SetWriteBuffering(true);
}

XTextFile::~XTextFile() {
    try {
        Close();
    } catch (...) {
        // A destructor cannot report a failed write; callers that care close or flush first.
    }
}

// The separator goes in front of each field but the first, so a line has none at its end: "a" and
// "b" with ';' give "a;b". With no separator set, fields follow each other directly.
void XTextFile::WriteField(const XString &text) {
    if (!m_atLineStart && m_separator != '\0')
        WriteText(&m_separator, 1);
    Write(text);
    m_atLineStart = false;
}

void XTextFile::EndLine() {
    Write("\r\n");
    m_atLineStart = true;
}

void XTextFile::OpenForRead(const XFileSpec &spec) {
    m_line = 0;
    m_lineEndKind = kLineEndUnknown;
    m_sourceCodePage = m_targetCodePage = 0;
    Open(spec, kRead, true);
    if (m_codePageMode == kNoConversion)
        return;
    char probe[kProbeSize];
    unsigned count = kProbeSize;
    Read(probe, count);
    const std::string start(probe, count);
    // A UTF-8 mark is recorded as LF, whatever the line ends are, and neither conversion below
    // applies to LF, so UTF-8 bytes stay unconverted.
    if (count > 3 && start.compare(0, 3, "\xEF\xBB\xBF") == 0)
        m_lineEndKind = kLineEndLF;
    else if (start.find("\r\n") != std::string::npos)
        m_lineEndKind = kLineEndCRLF;
    else if (start.find(kCR) != std::string::npos)
        m_lineEndKind = kLineEndCR;
    else if (start.find(kLF) != std::string::npos)
        m_lineEndKind = kLineEndLF;
    // The line ends have to fit the chosen direction. For other combinations both pages stay 0 and
    // Convert leaves tokens alone.
    if (m_codePageMode == kMacToAnsi && m_lineEndKind == kLineEndCR) {
        m_sourceCodePage = static_cast<int>(win32::CP_MACROMAN);
        m_targetCodePage = static_cast<int>(win32::CP_WINDOWS1252);
    } else if (m_codePageMode == kAnsiToMac && m_lineEndKind == kLineEndCRLF) {
        m_sourceCodePage = static_cast<int>(win32::CP_WINDOWS1252);
        m_targetCodePage = static_cast<int>(win32::CP_MACROMAN);
    }
    // The probe has used up the first bytes, so reading goes back to where the tokens start.
    SetPosition(0);
}

int XTextFile::Get() {
    char c;
    unsigned count = 1;
    Read(&c, count);
    // The unsigned cast keeps byte 0xFF at 255, apart from the -1 that means no byte was read.
    return count == 1 ? static_cast<unsigned char>(c) : -1;
}

int XTextFile::Peek() {
    const int c = Get();
    if (c >= 0)
        StepBack();
    return c;
}

// At the end of the file Peek gives -1, which equals no byte value, so the answer is false for any
// c.
bool XTextFile::PeekIs(char c) { return Peek() == static_cast<unsigned char>(c); }

// Opening and closing quotes are paired by index: with "<[" and ">]", '[' is closed by ']'. A
// quote without a partner closes itself. With inToken set, the no-escape quotes are refused, so
// they open a quoted part only at the start of a token. close is written only when the result is
// true.
bool XTextFile::IsQuote(char c, char *close, bool inToken) const {
    if (c == '\0')
        return false;
    const int index = m_openQuotes.Find(c);
    if (index >= m_openQuotes.GetLength())
        return false;
    if (inToken && m_noEscapeQuotes.Find(c) < m_noEscapeQuotes.GetLength())
        return false;
    if (close != nullptr)
        *close = index < m_closeQuotes.GetLength() ? *m_closeQuotes[index] : c;
    return true;
}

int XTextFile::SkipSpaces() {
    int skipped = 0;
    for (int c = Get(); c >= 0; c = Get()) {
        if (c != kBlank) {
            StepBack();
            break;
        }
        ++skipped;
    }
    return skipped;
}

int XTextFile::SkipLineEnds() {
    int skipped = 0;
    for (int c = Get(); c >= 0; c = Get()) {
        if (c == kCR) {
            // CR LF is one line end, CR alone another.
            const int next = Get();
            // Only a byte that was really read can be given back; at the end of the file there is
            // none.
            if (next >= 0 && next != kLF)
                StepBack();
        } else if (c != kLF) {
            StepBack();
            break;
        }
        ++skipped;
        ++m_line;
    }
    return skipped;
}

// Returns the number of bytes skipped before the line end, then passes over all line ends that
// follow, empty lines included. "ab\r\n\r\ncd" returns 2, adds 2 to the line count and leaves 'c'
// as the next byte.
int XTextFile::SkipToLineEnd() {
    int skipped = 0;
    for (int c = Get(); c >= 0; c = Get()) {
        if (c == kCR || c == kLF || c == 0xFF) {
            StepBack();
            break;
        }
        ++skipped;
    }
    SkipLineEnds();
    return skipped;
}

// Goes through UTF-16 because neither code page converts directly to the other. The length is
// given explicitly, so no terminator is converted. If only one page is set, the other side is the
// ANSI code page.
void XTextFile::Convert(XString &token) const {
    if ((m_sourceCodePage == 0 && m_targetCodePage == 0) || token.IsEmpty())
        return;
    const unsigned source = m_sourceCodePage != 0 ? static_cast<unsigned>(m_sourceCodePage) : win32::CP_ACP;
    const unsigned target = m_targetCodePage != 0 ? static_cast<unsigned>(m_targetCodePage) : win32::CP_ACP;
    const int units = win32::MultiByteToWideChar(source, token.GetText(), token.GetLength(), nullptr, 0);
    std::u16string wide(static_cast<std::size_t>(units > 0 ? units : 0), u'\0');
    if (units <= 0 ||
        win32::MultiByteToWideChar(source, token.GetText(), token.GetLength(), &wide[0], units) != units)
        throw XException(XString::kWinToWCharErrorText, static_cast<int>(win32::GetLastError()));
    token.FromWide(wide.c_str(), units, static_cast<int>(target));
}

// True with an empty token means an empty field; false means the line or the file has ended. For
// "a;;b\n" with ';' the calls give "a", "" and "b", then false with ended as '\n', because the
// line feed is put back each time.
bool XTextFile::ReadToken(const char *delimiters, XString &token, char &ended) {
    token = "";
    if (Peek() < 0)
        return false;
    // When blank is itself a delimiter, leading blanks mark empty fields and must not be skipped.
    if (!Contains(delimiters, kBlank)) {
        SkipSpaces();
        if (Peek() < 0)
            return false;
    }
    int c = Get();
    if (c == kCR || c == kLF) {
        StepBack();
        ended = static_cast<char>(c);
        return false;
    }
    if (Contains(delimiters, static_cast<char>(c))) {
        ended = static_cast<char>(c);
        // With no separator set, the delimiter met here is taken over, and WriteField would use it
        // too.
        if (m_separator == '\0')
            m_separator = ended;
        return true;
    }

    std::string text;
    try {
        text.reserve(kTokenGrowth);
        char close = '\0';
        // An opening quote only switches the mode and is not added to the text.
        bool quoted = IsQuote(static_cast<char>(c), &close);
        if (!quoted && IsTokenByte(c))
            text += static_cast<char>(c);
        int last = c;
        for (c = Get(); c >= 0; c = Get()) {
            last = c;
            const char byte = static_cast<char>(c);
            if (quoted) {
                // Inside quotes delimiters are plain text, and after the closing quote the token
                // goes on: "a;b" in double quotes followed by c and ';' gives a;bc.
                if (byte == close) {
                    quoted = false;
                    continue;
                }
            } else {
                if (Contains(delimiters, byte))
                    break;
                if (IsQuote(byte, &close, true)) {
                    quoted = true;
                    continue;
                }
            }
            // Tested in both modes, so a line end finishes a token even when its quote is still
            // open.
            if (c == kCR || c == kLF) {
                StepBack();
                break;
            }
            if (IsTokenByte(c)) {
                if (text.size() == text.capacity())
                    text.reserve(text.size() + kTokenGrowth);
                text += byte;
            }
        }
        ended = static_cast<char>(last);
    } catch (const std::bad_alloc &) {
        // Turns the library's exception into the type that the string and conversion errors use.
        throw XException(XException::kReallocFailedText, 0);
    }
    token.Assign(text.data(), static_cast<int>(text.size()));
    // Conversion waits for the whole token because delimiters and quotes are compared as bytes of
    // the file's own code page.
    Convert(token);
    if (m_separator == '\0')
        m_separator = ended;
    return true;
}
