// Fuzz target of the "SchoolConfig.xml" reader: the input as the state file of an import folder, read
// the ways a run reads it; what it gives, written as a state file of another folder, must read back
// the same.
#include "fuzzsupport.h"

#include "export/schoolconfigentry.h"
#include "libraries/core/xdate.h"
#include "libraries/core/xdatetime.h"
#include "libraries/core/xfilespec.h"
#include "libraries/core/xvector.h"

#include <sys/stat.h>

#include <string>

namespace {

// Joins the three texts of entry i into one string, so that a single comparison covers element,
// attribute and value. The \x01 between them keeps the borders visible: "ab" and "c" do not equal
// "a" and "bc". The explicit lengths keep a NUL inside a text from cutting the comparison short.
std::string Entry(const XVector &entries, int i) {
    const SchoolConfigEntry *entry = entries.GetAtAs<SchoolConfigEntry>(i);
    std::string text(entry->GetElement().GetText(), static_cast<size_t>(entry->GetElement().GetLength()));
    text += '\x01';
    text.append(entry->GetAttribute().GetText(), static_cast<size_t>(entry->GetAttribute().GetLength()));
    text += '\x01';
    text.append(entry->GetValue().GetText(), static_cast<size_t>(entry->GetValue().GetLength()));
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string readFolder = fuzz::Folder() + "read/";
    // A folder of its own for the output, so that the file read back further down can only be the
    // written one, not the raw input.
    const std::string writeFolder = fuzz::Folder() + "write/";
    ::mkdir(readFolder.c_str(), 0700);
    ::mkdir(writeFolder.c_str(), 0700);
    fuzz::WriteFile(readFolder + kSchoolConfigFileName, data, size);
    const XFileSpec folder(readFolder.c_str());

    XVector entries(5, CompareSchoolConfigEntries);
    ReadSchoolConfig(folder, entries);
    FUZZ_CHECK(entries.GetCount() <= kSchoolConfigKeyCount, "more entries than elements");
    // The answers of these readers are dropped: they run on the same file only so that a crash or
    // a sanitizer report shows up.
    ReadSchoolConfigUpdateDate(folder);
    ReadSchoolConfigUpdateDateTime(folder);
    ReadSchoolConfigOverlap(folder);
    XString reason;
    FindGlobalCacheFolder(ReadSchoolConfigGlobalFolder(folder), 228, 479, reason);
    FindUnholdableGlobalFolder(folder, 228, 479);

    const XFileSpec other(writeFolder.c_str());
    WriteSchoolConfig(other, entries);
    XVector again(5, CompareSchoolConfigEntries);
    ReadSchoolConfig(other, again);
    // Must come before the loop, which uses the index range of the first vector for both.
    FUZZ_CHECK(again.GetCount() == entries.GetCount(), "the written file holds another number of entries");
    for (int i = 0; i < entries.GetCount(); ++i)
        FUZZ_CHECK(Entry(again, i) == Entry(entries, i), "an entry reads back changed");
    // A failed check aborts, so this point is reached only when both vectors agree.
    DeleteSchoolConfigEntries(entries);
    DeleteSchoolConfigEntries(again);
    return 0;
}
