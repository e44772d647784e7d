// The minimal XML file of the non-Qt code: writes a declaration, a root element and flat elements
// with attributes, one tag to a line, into a file or into a text in memory, and reads back exactly
// that form element by element. Attribute values are escaped (& < > " and CR, LF, TAB as
// references) and decoded, so each reads back as it was written.
#pragma once

#include "xfilespec.h"
#include "xstring.h"

class XTextFile;

class XXmlFile {
public:
    // The namespace of the xsi:schemaLocation attribute.
    static constexpr const char *kSchemaInstance = "http://www.w3.org/2001/XMLSchema-instance";

    XXmlFile();
    ~XXmlFile();
    XXmlFile(const XXmlFile &) = delete;
    XXmlFile &operator=(const XXmlFile &) = delete;

    // Writing. Opens spec (created or emptied); with declaration writes "<?xml version=\"1.0\"?>"
    // and an empty line; then the root's start tag, with xmlns when ns is not null and the
    // schema-instance attributes when schemaLocation is not null. Every line ends in CR LF.
    void Begin(const XFileSpec &spec, const XString &root, bool declaration, const char *ns = nullptr,
               const char *schemaLocation = nullptr);
    // Writing into memory: the same bytes, appended to text, which must outlive the writing. No file
    // is opened; the operations below append to text until End, which closes no file. A file that
    // is to be replaced whole is laid out this way and then put in place at once.
    void Begin(XString &text, const XString &root, bool declaration, const char *ns = nullptr,
               const char *schemaLocation = nullptr);
    // "<" name.
    void StartTag(const XString &name);
    // " " name "=\"" escaped value "\"".
    void Attribute(const XString &name, const XString &value);
    // "/" when empty, then ">" and the line end.
    void CloseTag(bool empty);
    // "</" name ">" and the line end.
    void EndTag(const XString &name);
    // EndTag(root), then closes the file (or, writing into memory, leaves the text).
    void End(const XString &root);

    // Reading. Opens spec for reading (a missing file is created empty); true at once when expected
    // is ""; else whether the first element's name is expected, byte for byte (false when there is
    // none). The rest of its line is skipped.
    bool IsRootElement(const XFileSpec &spec, const XString &expected);
    // The name of the next element, passing over end tags and the declaration; false at the end.
    bool ReadElementName(XString &name);
    // The next attribute of the current element, its value decoded; false after the last.
    bool ReadAttribute(XString &name, XString &value);
    // The same with the value as it stands in the file, undecoded: for a reader that must tell a
    // character the ANSI code page lacks (Unescape with lost) and show the value as written.
    bool ReadAttributeAsWritten(XString &name, XString &raw);
    // Skips to the start of the next line.
    void SkipLine();
    // Closes the file; a writing into memory ends without its end tag.
    void Close();

    // The escaped form of a value, and the value of an escaped form. Decoding knows the five named
    // entities and decimal and hexadecimal character references; a character outside the ANSI code
    // page becomes "?", and an ampersand that starts no known reference stays as it is.
    static XString Escape(const XString &value);
    static XString Unescape(const XString &text);
    // The same; lost is set when a reference named a character that became "?" (else left as it is).
    static XString Unescape(const XString &text, bool &lost);

private:
    // The root's start tag, after the declaration when one is asked for.
    void WriteStart(const XString &root, bool declaration, const char *ns, const char *schemaLocation);
    // The bytes, to the text being written into or else to the file.
    void Put(const char *bytes);
    void Put(const XString &bytes);

    XTextFile *m_file;
    XString *m_text = nullptr; // the text a writing into memory appends to; null otherwise
};
