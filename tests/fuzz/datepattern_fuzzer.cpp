// Fuzz target of the date and time pattern language: the input is a pattern, a NUL and a text. The
// text is parsed by the pattern (date, time, date and time, and the ISO forms), and a set date and
// time are formatted by the pattern; a parsed date must come back from its ISO text.
#include "fuzzsupport.h"

#include "libraries/core/xdate.h"
#include "libraries/core/xdatetime.h"
#include "libraries/core/xstring.h"
#include "libraries/core/xtime.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string pattern, text;
    fuzz::SplitAtNul(data, size, pattern, text);

    XDate date;
    date.Parse(pattern.c_str(), text.c_str());
    XTime time;
    time.Parse(pattern.c_str(), text.c_str());
    XDateTime dateTime;
    dateTime.Parse(pattern.c_str(), text.c_str());
    XDateTime iso;
    iso.ParseISO(text.c_str());
    XDate isoDate;
    isoDate.ParseISO(text.c_str());

    // Formatting by the pattern, of what was parsed and of a fixed date and time.
    date.Format(pattern.c_str());
    time.Format(pattern.c_str());
    dateTime.Format(pattern.c_str());
    XDate fixed;
    fixed.SetYMD(2024, 3, 5);
    XTime noon;
    noon.Set(12 * 3600000 + 5 * 60000 + 3007);
    fixed.Format(pattern.c_str());
    noon.Format(pattern.c_str());
    XDateTime(fixed, noon).Format(pattern.c_str());

    if (date.IsSet()) {
        int year = 0, month = 0, day = 0;
        date.GetYMD(year, month, day);
        if (year <= 9999) {
            XDate back;
            FUZZ_CHECK(back.ParseISO(date.FormatISO().GetText()) && back == date,
                       "a parsed date does not come back from its ISO text");
        }
    }
    return 0;
}
