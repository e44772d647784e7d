// Values bound for the import files. Fields are TAB-separated and records end in CR LF with nothing
// quoted or escaped, so a TAB, CR or LF inside a value would split a column or a record (or start a
// directive line in the master file); such characters become blanks.
#pragma once

#include "libraries/core/xstring.h"

// The value with every TAB, CR and LF replaced by a blank; any other value unchanged. Taken by
// value, so a caller done with its text hands it over instead of having it copied.
XString FlattenExportValue(XString value);
