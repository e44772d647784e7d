// The minimal XML file: the exact bytes it writes, and reading them back value for value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/core/xfilespec.h"
#include "libraries/core/xxmlfile.h"
#include "support/filetestfolder.h"

namespace {

using XXmlFileTest = FileTestFolder;

// The first writer is given null for both namespace arguments and the second is given texts, so
// the two expected strings show what each optional part adds to the root line.
TEST_F(XXmlFileTest, WritesTheDeclarationRootAndFlatElements) {
    const XFileSpec spec(P("SchoolConfig.xml").c_str());
    {
        XXmlFile xml;
        xml.Begin(spec, "Config", true, nullptr, nullptr);
        xml.StartTag("Item");
        xml.Attribute("a", "1");
        // True ends the tag as "/>" and the element is complete; false further down ends it as ">"
        // and leaves the element open until EndTag writes its own line.
        xml.CloseTag(true);
        xml.StartTag("Open");
        xml.CloseTag(false);
        xml.EndTag("Open");
        xml.End("Config");
    }
    EXPECT_EQ(Content("SchoolConfig.xml"), "<?xml version=\"1.0\"?>\r\n"
                                           "\r\n"
                                           "<Config>\r\n"
                                           "<Item a=\"1\"/>\r\n"
                                           "<Open>\r\n"
                                           "</Open>\r\n"
                                           "</Config>\r\n");

    // This writer is still alive when the content is read below, so End must have put the bytes
    // out itself. The result also shows that Begin replaces the earlier file, as nothing of Config
    // is left in it.
    XXmlFile xml;
    xml.Begin(spec, "Root", false, "urn:tvk", "urn:tvk root.xsd");
    xml.End("Root");
    EXPECT_EQ(
        Content("SchoolConfig.xml"),
        "<Root xmlns=\"urn:tvk\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"urn:tvk root.xsd\">\r\n"
        "</Root>\r\n");
}

// Writing into memory appends to the text the bytes the file form writes, escaping included; End
// leaves the text, and the same object's next Begin on a file writes the file, not the text.
TEST_F(XXmlFileTest, WritesIntoMemoryTheBytesOfTheFileForm) {
    // In the path value & becomes &amp;, the quotes &quot;, < becomes &lt; and the tab &#9;, while
    // the slash and the blanks stay as they are.
    const char *const expected = "<?xml version=\"1.0\"?>\r\n"
                                 "\r\n"
                                 "<Config xmlns=\"urn:tvk\">\r\n"
                                 "<Item a=\"1\" path=\"/x &amp; y/&quot;z&quot;&lt;&#9;\"/>\r\n"
                                 "<Open>\r\n"
                                 "</Open>\r\n"
                                 "</Config>\r\n";
    // One function writes the elements for both targets, so a difference between the two results
    // can come only from Begin or from where the bytes go.
    const auto writeElements = [](XXmlFile &xml) {
        xml.StartTag("Item");
        xml.Attribute("a", "1");
        xml.Attribute("path", "/x & y/\"z\"<\t");
        xml.CloseTag(true);
        xml.StartTag("Open");
        xml.CloseTag(false);
        xml.EndTag("Open");
        xml.End("Config");
    };
    XXmlFile xml;
    // The text already there shows that Begin appends to the string and does not clear it.
    XString text = "kept|";
    xml.Begin(text, "Config", true, "urn:tvk");
    writeElements(xml);
    EXPECT_EQ(std::string(text.GetText(), text.GetLength()), std::string("kept|") + expected);

    const XFileSpec spec(P("config.xml").c_str());
    xml.Begin(spec, "Config", true, "urn:tvk");
    writeElements(xml);
    EXPECT_EQ(Content("config.xml"), expected);
    // The string is compared again after the file was written: had the writer kept its hold on it
    // after End, the second run would have been added here.
    EXPECT_EQ(std::string(text.GetText(), text.GetLength()), std::string("kept|") + expected);

    // The form of SchoolConfig.xml: no declaration, no namespace.
    XString state;
    xml.Begin(state, "SchoolConfig", false);
    xml.StartTag("ZEP");
    xml.Attribute("ZEPValue", "");
    xml.CloseTag(true);
    xml.End("SchoolConfig");
    EXPECT_EQ(state, "<SchoolConfig>\r\n"
                     "<ZEP ZEPValue=\"\"/>\r\n"
                     "</SchoolConfig>\r\n");
}

TEST_F(XXmlFileTest, ReadsBackElementsAndAttributes) {
    // Reading goes in a fixed order: IsRootElement opens the file and passes the root, then each
    // element is read as its name, its attributes until ReadAttribute returns false, and a
    // SkipLine to the next one.
    MakeFile("c.xml", "<?xml version=\"1.0\"?>\r\n\r\n<Config>\r\n<Item a=\"1\" path=\"/x y/z\"/>\r\n"
                      "<Empty/>\r\n</Config>\r\n");
    XXmlFile xml;
    ASSERT_TRUE(xml.IsRootElement(XFileSpec(P("c.xml").c_str()), "Config"));
    XString name, value;
    ASSERT_TRUE(xml.ReadElementName(name));
    EXPECT_EQ(name, "Item");
    ASSERT_TRUE(xml.ReadAttribute(name, value));
    EXPECT_EQ(name, "a");
    EXPECT_EQ(value, "1");
    ASSERT_TRUE(xml.ReadAttribute(name, value));
    EXPECT_EQ(name, "path");
    EXPECT_EQ(value, "/x y/z");
    // False is the sign that the element has no further attribute, which is how a reading loop
    // ends.
    EXPECT_FALSE(xml.ReadAttribute(name, value));
    xml.SkipLine();
    ASSERT_TRUE(xml.ReadElementName(name));
    EXPECT_EQ(name, "Empty"); // the "/" of an element without attributes is not part of its name
    EXPECT_FALSE(xml.ReadAttribute(name, value));
    xml.SkipLine();
    EXPECT_FALSE(xml.ReadElementName(name)); // only the end tag is left
    xml.Close();

    XXmlFile other;
    EXPECT_FALSE(other.IsRootElement(XFileSpec(P("c.xml").c_str()), "Other"));
    XXmlFile any;
    EXPECT_TRUE(any.IsRootElement(XFileSpec(P("c.xml").c_str()), ""));
    XXmlFile missing; // opening for reading creates the file empty
    EXPECT_FALSE(missing.IsRootElement(XFileSpec(P("missing.xml").c_str()), "Config"));
    EXPECT_TRUE(OnDisk("missing.xml"));
}

TEST_F(XXmlFileTest, EveryValueReadsBackExactly) {
    // These are values that could upset the writer or the reader. "&amp; stays literal" must be
    // written as "&amp;amp; stays literal", or decoding would turn it into a bare &. The slash in
    // " / > " is not escaped, so the reader must not take it for the end of the element.
    const std::vector<std::string> values = {
        "",         "plain",          "a & b",
        "<tag>",    "say \"hi\"",     "line1\r\nline2",
        "lf\nonly", "tab\there",      "/path with blanks/",
        " / > ",    "\xE9t\xE9 \xFF", "&amp; stays literal",
        "\x01\x1F", "it's",
    };
    const XFileSpec spec(P("values.xml").c_str());
    {
        XXmlFile xml;
        xml.Begin(spec, "Values", true);
        for (const std::string &v : values) {
            xml.StartTag("V");
            // None of the values holds a zero byte, so passing them as C strings cuts nothing off.
            xml.Attribute("v", v.c_str());
            // A second attribute shows that the reader stopped exactly at the closing quote of the
            // first value and not before or after it.
            xml.Attribute("after", "x");
            xml.CloseTag(true);
        }
        xml.End("Values");
    }
    XXmlFile xml;
    ASSERT_TRUE(xml.IsRootElement(spec, "Values"));
    for (const std::string &v : values) {
        XString name, value, after;
        ASSERT_TRUE(xml.ReadElementName(name)) << v;
        ASSERT_TRUE(xml.ReadAttribute(name, value)) << v;
        EXPECT_EQ(std::string(value.GetText(), value.GetLength()), v);
        ASSERT_TRUE(xml.ReadAttribute(name, after)) << v;
        EXPECT_EQ(after, "x") << v;
        EXPECT_FALSE(xml.ReadAttribute(name, value));
        // Skipping one line is enough even for values with line breaks, since these are written as
        // &#13; and &#10; and the element stays on a single line.
        xml.SkipLine();
    }
}

TEST(XXmlFileEscape, EscapedFormsAndDecoding) {
    // Bytes are not treated alike above 0x7F: 0xFF is written as &#255;, while 0xE9 in the next
    // check passes through unchanged.
    EXPECT_EQ(XXmlFile::Escape("a&b<c>\"d\"\r\n\t\xFF\x02"),
              "a&amp;b&lt;c&gt;&quot;d&quot;&#13;&#10;&#9;&#255;&#2;");
    EXPECT_EQ(XXmlFile::Escape("\xE9 it's /"), "\xE9 it's /");
    // References are read in decimal and in hexadecimal with either x or X. 0x20AC becomes the
    // single byte 0x80, and 0x4E2D has no byte and becomes "?". Whatever is no complete known
    // reference stays in the text as it was written.
    struct Case {
        const char *text;
        const char *value;
    } cases[] = {
        {"&lt;&gt;&amp;&quot;&apos;", "<>&\"'"},
        {"&#65;&#x42;&#X43;", "ABC"},
        {"&#233;&#x20AC;&#x4E2D;", "\xE9\x80?"}, // to the ANSI code page, "?" where it has no byte
        {"&unknown; & &#; &#xZZ; &amp", "&unknown; & &#; &#xZZ; &amp"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(XXmlFile::Unescape(c.text), c.value) << c.text;
}

// A "?" that a reference became is told apart from a "?" written as it is, so that a reader can refuse
// a value that lost a character.
TEST(XXmlFileEscape, DecodingTellsACharacterThatTheCodePageLacks) {
    // The flag follows the cause and not the resulting text: &#63; is a real question mark and
    // loses nothing. 128512 lies above 0xFFFF and still gives one "?", not two. 0x110000 is past
    // the last Unicode code point 0x10FFFF, so it stays as text without counting as a loss, and
    // the &amp; after it is still decoded.
    struct Case {
        const char *text;
        const char *value;
        bool lost;
    } cases[] = {
        {"&#1096;&#1082;&#1086;&#1083;&#1072;", "?????", true},
        {"/srv/&#x4E2D;", "/srv/?", true},
        {"&#128512;", "?", true},
        {"?????", "?????", false},
        {"&#63;", "?", false},
        {"&#233;&#x20AC;&#xFF;", "\xE9\x80\xFF", false},
        {"&#x110000; &amp;", "&#x110000; &", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The flag is reset for each row, so a loss found in one row cannot pass for the result of
        // the next.
        bool lost = false;
        EXPECT_EQ(XXmlFile::Unescape(c.text, lost), c.value);
        EXPECT_EQ(lost, c.lost);
    }
}

} // namespace
