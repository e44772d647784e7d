// A file of fields separated by one character. Writing puts the fields down byte for byte (TAB
// between them and CR LF after each line in every export file, nothing quoted or escaped); reading
// splits the text into tokens by delimiters, with quoted stretches, for the minimal XML reader.
#pragma once

#include "xfile.h"
#include "xfilespec.h"
#include "xstring.h"

class XTextFile : public XFile {
public:
    // Code-page modes: kMacToAnsi converts every token from Mac Roman to Windows-1252 when the
    // file's lines end in CR alone; kAnsiToMac from Windows-1252 to Mac Roman when they end in CR LF.
    static constexpr int kNoConversion = 0;
    static constexpr int kMacToAnsi = 2;
    static constexpr int kAnsiToMac = 3;
    // Line-end kinds found by OpenForRead.
    static constexpr int kLineEndUnknown = 0;
    static constexpr int kLineEndLF = 1;
    static constexpr int kLineEndCRLF = 2;
    static constexpr int kLineEndCR = 3;

    // separator 0: the reader takes the character that ends the first token. closeQuotes holds the
    // close character of each open quote, position by position; an open quote in noEscapeQuotes
    // opens a quoted stretch only at the start of a token.
    explicit XTextFile(char separator = '\t', const XString &openQuotes = "", const XString &closeQuotes = "",
                       const XString &noEscapeQuotes = "", int codePageMode = kNoConversion);
    ~XTextFile() override;

    // Writes the separator unless at the start of a line, then the text unchanged.
    void WriteField(const XString &text);
    // Writes "\r\n".
    void EndLine();

    // Opens for reading through the read window; with a code-page mode, finds the line-end kind in
    // the first 1023 bytes and chooses the conversion.
    void OpenForRead(const XFileSpec &spec);

    // Reads one token up to one of delimiters (used up) or a line end (left unread); the quotes of a
    // quoted stretch are dropped and its delimiters kept. Leading blanks are skipped unless a blank
    // is a delimiter. False at the end of the file or when the line ends before a token starts.
    // ended receives the last byte read.
    bool ReadToken(const char *delimiters, XString &token, char &ended);
    // Each returns how many blanks, characters or line ends it skipped.
    int SkipSpaces();
    int SkipToLineEnd();
    int SkipLineEnds();
    // True when c opens a quoted stretch; *close (when not null) receives its close character.
    // With inToken, the no-escape quotes do not count.
    bool IsQuote(char c, char *close = nullptr, bool inToken = false) const;
    // True when the next byte is c; the byte stays unread.
    bool PeekIs(char c);
    // The next byte without using it, or -1 at the end of the file.
    int Peek();

    char GetSeparator() const { return m_separator; }
    int GetLine() const { return m_line; }
    int GetLineEndKind() const { return m_lineEndKind; }
    bool IsAtLineStart() const { return m_atLineStart; }

private:
    // The next byte, or -1 at the end of the file.
    int Get();
    void Convert(XString &token) const;

    int m_line;
    char m_separator;
    XString m_openQuotes;
    XString m_closeQuotes;
    XString m_noEscapeQuotes;
    int m_codePageMode;
    int m_lineEndKind;
    int m_targetCodePage;
    int m_sourceCodePage;
    bool m_atLineStart;
};
