// Values bound for the import files.
#include "exportvalue.h"

XString FlattenExportValue(const XString &value) {
    XString result(value);
    char *text = result.GetText();
    for (int i = 0; i < result.GetLength(); ++i) {
        if (text[i] == '\t' || text[i] == '\r' || text[i] == '\n')
            text[i] = ' ';
    }
    return result;
}
