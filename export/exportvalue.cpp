// Values bound for the import files.
#include "exportvalue.h"

// Overwrites separators in place, one blank for each, so the length stays the same: CR LF becomes
// two blanks.
XString FlattenExportValue(XString value) {
    if (value.IsEmpty())
        return value;
    char *text = value.GetText();
    for (int i = 0; i < value.GetLength(); ++i) {
        if (text[i] == '\t' || text[i] == '\r' || text[i] == '\n')
            text[i] = ' ';
    }
    return value;
}
