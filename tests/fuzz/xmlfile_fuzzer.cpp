// Fuzz target of the minimal XML file: the input read as a file element by element (every read must
// use up input, so the reads end), and as one attribute value, which must read back as it was written
// through the escaping of the writer.
#include "fuzzsupport.h"

#include "libraries/core/xfilespec.h"
#include "libraries/core/xstring.h"
#include "libraries/core/xxmlfile.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string input = fuzz::Folder() + "input.xml";
    fuzz::WriteFile(input, data, size);
    {
        XXmlFile xml;
        const XFileSpec spec(input.c_str());
        xml.IsRootElement(spec, "SchoolConfig");
        size_t reads = 0;
        XString name, attribute, value;
        while (xml.ReadElementName(name)) {
            while (xml.ReadAttribute(attribute, value))
                FUZZ_CHECK(++reads <= size, "an attribute read used up no input");
            xml.SkipLine();
            FUZZ_CHECK(++reads <= size, "an element read used up no input");
        }
    }

    XString original;
    original.Assign(reinterpret_cast<const char *>(data), static_cast<int>(size));
    FUZZ_CHECK(XXmlFile::Unescape(XXmlFile::Escape(original)) == original, "escaping does not decode back");

    const std::string written = fuzz::Folder() + "written.xml";
    const XFileSpec spec(written.c_str());
    {
        XXmlFile xml;
        xml.Begin(spec, "Root", true);
        xml.StartTag("Item");
        xml.Attribute("a", original);
        xml.CloseTag(true);
        xml.End("Root");
    }
    XXmlFile xml;
    FUZZ_CHECK(xml.IsRootElement(spec, "Root"), "the written root is not found");
    XString name, attribute, value;
    FUZZ_CHECK(xml.ReadElementName(name) && name == "Item", "the written element is not found");
    FUZZ_CHECK(xml.ReadAttribute(attribute, value) && attribute == "a", "the written attribute is not found");
    FUZZ_CHECK(value == original, "the written value reads back changed");
    FUZZ_CHECK(!xml.ReadAttribute(attribute, value), "an attribute was read that was not written");
    return 0;
}
