// XXmlFile over XTextFile: blank-separated tokens with double-quoted stretches, so a quoted value may
// hold blanks, "/" and ">". The writer puts every tag on a line of its own, which the reader relies on;
// one writer serves the file and the text in memory, so both hold the same bytes.
#include "xxmlfile.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32/win32text.h"
#include "xtextfile.h"

namespace {

const char kLineEnd[] = "\r\n";

struct Entity {
    char character;
    const char *text;
};

// The characters a value cannot hold as they are: markup, the attribute's quote, and the line-end
// and TAB bytes a reader would otherwise take apart or normalise; other control bytes and 0xFF go
// as decimal references.
const Entity kEntities[] = {
    {'&', "&amp;"},  {'<', "&lt;"},   {'>', "&gt;"},  {'"', "&quot;"},
    {'\r', "&#13;"}, {'\n', "&#10;"}, {'\t', "&#9;"},
};

// The ANSI bytes of one character reference's code point (Unicode), "?" when it has none; lost is
// set then, so that a reader can tell the character that went from a "?" written as it is.
std::string CharacterText(unsigned long code, bool &lost) {
    if (code > 0x10FFFF)
        return std::string();
    if (code < 0x80)
        return std::string(1, static_cast<char>(code));
    std::u16string wide;
    if (code <= 0xFFFF) {
        wide += static_cast<char16_t>(code);
    } else {
        code -= 0x10000;
        wide += static_cast<char16_t>(0xD800 + (code >> 10));
        wide += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    }
    if (!win32::HasAnsiForm(wide))
        lost = true;
    return win32::Utf16ToAnsi(wide);
}

} // namespace

XXmlFile::XXmlFile() : m_file(new XTextFile(' ', "\"", "\"", "", XTextFile::kNoConversion)) {}

XXmlFile::~XXmlFile() {
    try {
        Close();
    } catch (...) {
        // A destructor cannot report a failed close; writers end with End, which does.
    }
    delete m_file;
}

XString XXmlFile::Escape(const XString &value) {
    std::string escaped;
    const char *text = value.GetText();
    for (int i = 0; i < value.GetLength(); ++i) {
        const char c = text[i];
        const Entity *found = nullptr;
        for (const Entity &entity : kEntities) {
            if (c == entity.character) {
                found = &entity;
                break;
            }
        }
        const auto byte = static_cast<unsigned char>(c);
        if (found != nullptr) {
            escaped += found->text;
        } else if (byte < 0x20 || byte == 0xFF) {
            // The reader drops these bytes from a token, so they travel as references too
            // (0xFF is "ÿ", U+00FF, in the ANSI code page).
            escaped += "&#" + std::to_string(byte) + ";";
        } else {
            escaped += c;
        }
    }
    XString result;
    result.Assign(escaped.data(), static_cast<int>(escaped.size()));
    return result;
}

XString XXmlFile::Unescape(const XString &text) {
    bool lost = false;
    return Unescape(text, lost);
}

XString XXmlFile::Unescape(const XString &text, bool &lost) {
    static const Entity kNamed[] = {{'&', "amp"}, {'<', "lt"}, {'>', "gt"}, {'"', "quot"}, {'\'', "apos"}};
    std::string out;
    const std::string in(text.GetText(), static_cast<size_t>(text.GetLength()));
    size_t i = 0;
    while (i < in.size()) {
        const size_t semicolon = in[i] == '&' ? in.find(';', i + 1) : std::string::npos;
        if (semicolon == std::string::npos || semicolon - i > 10) {
            out += in[i++];
            continue;
        }
        const std::string name = in.substr(i + 1, semicolon - i - 1);
        bool known = false;
        std::string replacement;
        if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string digits = name.substr(hex ? 2 : 1);
            const char *valid = hex ? "0123456789abcdefABCDEF" : "0123456789";
            if (!digits.empty() && digits.find_first_not_of(valid) == std::string::npos) {
                replacement = CharacterText(std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10), lost);
                known = !replacement.empty();
            }
        } else {
            for (const Entity &entity : kNamed) {
                if (name == entity.text) {
                    replacement = std::string(1, entity.character);
                    known = true;
                    break;
                }
            }
        }
        if (known) {
            out += replacement;
            i = semicolon + 1;
        } else {
            out += in[i++];
        }
    }
    XString result;
    result.Assign(out.data(), static_cast<int>(out.size()));
    return result;
}

void XXmlFile::Begin(const XFileSpec &spec, const XString &root, bool declaration, const char *ns,
                     const char *schemaLocation) {
    m_text = nullptr;
    m_file->Open(spec, XFile::kWrite, false);
    WriteStart(root, declaration, ns, schemaLocation);
}

void XXmlFile::Begin(XString &text, const XString &root, bool declaration, const char *ns,
                     const char *schemaLocation) {
    m_file->Close();
    m_text = &text;
    WriteStart(root, declaration, ns, schemaLocation);
}

void XXmlFile::WriteStart(const XString &root, bool declaration, const char *ns, const char *schemaLocation) {
    if (declaration)
        Put("<?xml version=\"1.0\"?>\r\n\r\n");
    StartTag(root);
    if (ns != nullptr)
        Attribute("xmlns", ns);
    if (schemaLocation != nullptr) {
        Attribute("xmlns:xsi", kSchemaInstance);
        Attribute("xsi:schemaLocation", schemaLocation);
    }
    Put(">");
    Put(kLineEnd);
}

void XXmlFile::Put(const char *bytes) {
    if (m_text != nullptr)
        *m_text += bytes;
    else
        m_file->Write(bytes);
}

void XXmlFile::Put(const XString &bytes) {
    if (m_text != nullptr)
        *m_text += bytes;
    else
        m_file->Write(bytes);
}

void XXmlFile::StartTag(const XString &name) {
    Put("<");
    Put(name);
}

void XXmlFile::Attribute(const XString &name, const XString &value) {
    Put(" ");
    Put(name);
    Put("=\"");
    Put(Escape(value));
    Put("\"");
}

void XXmlFile::CloseTag(bool empty) {
    if (empty)
        Put("/");
    Put(">");
    Put(kLineEnd);
}

void XXmlFile::EndTag(const XString &name) {
    Put("</");
    Put(name);
    Put(">");
    Put(kLineEnd);
}

void XXmlFile::End(const XString &root) {
    EndTag(root);
    Close();
}

bool XXmlFile::IsRootElement(const XFileSpec &spec, const XString &expected) {
    m_file->OpenForRead(spec);
    if (expected.IsEmpty())
        return true;
    XString name;
    if (!ReadElementName(name))
        return false;
    SkipLine();
    return name == expected;
}

bool XXmlFile::ReadElementName(XString &name) {
    XString before;
    char ended = '\0';
    for (;;) {
        if (!m_file->ReadToken("<", before, ended))
            return false;
        if (m_file->PeekIs('/') || m_file->PeekIs('?')) {
            m_file->SkipToLineEnd();
            continue;
        }
        break;
    }
    // "/" ends the name too, so an element without attributes ("<Item/>") reads as Item.
    return m_file->ReadToken(" >/", name, ended);
}

bool XXmlFile::ReadAttribute(XString &name, XString &value) {
    XString raw;
    if (!ReadAttributeAsWritten(name, raw))
        return false;
    value = Unescape(raw);
    return true;
}

bool XXmlFile::ReadAttributeAsWritten(XString &name, XString &raw) {
    if (m_file->PeekIs('/') || m_file->PeekIs('>'))
        return false;
    char ended = '\0';
    if (!m_file->ReadToken("=", name, ended))
        return false;
    return m_file->ReadToken(" />", raw, ended);
}

void XXmlFile::SkipLine() { m_file->SkipToLineEnd(); }

void XXmlFile::Close() {
    m_text = nullptr;
    m_file->Close();
}
