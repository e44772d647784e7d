// The field status a failed value read leaves: a value the driver refused to convert is told apart
// from a read the driver failed, which is a read error and never a value of its own.
#include "platform/ado/adoconstants.h"
#include "platform/ado/odbcdiagnostics.h"

#include <gtest/gtest.h>

namespace {

TEST(FailedValueRead, TheSqlStateTellsARefusedValueFromAFailedRead) {
    struct Case {
        const char *state;
        bool dateKind;
        int status;
    };
    const Case cases[] = {
        // Outside the C type's range.
        {"22003", false, ado::adFieldDataOverflow},
        {"22008", true, ado::adFieldDataOverflow},
        // A text that is no date, for a date column.
        {"22007", true, ado::adFieldDataOverflow},
        {"22018", true, ado::adFieldDataOverflow},
        // The same states for a column of another kind: a value that cannot be converted.
        {"22007", false, ado::adFieldCantConvertValue},
        {"22018", false, ado::adFieldCantConvertValue},
        {"22001", false, ado::adFieldCantConvertValue},
        {"07006", false, ado::adFieldCantConvertValue},
        // The driver could not read the value at all: general error, a lost link, a time-out, a
        // failure without a diagnostic record, a state whose class only begins with a 2.
        {"HY000", false, ado::adFieldUnavailable},
        {"08S01", false, ado::adFieldUnavailable},
        {"HYT00", true, ado::adFieldUnavailable},
        {"", false, ado::adFieldUnavailable},
        {"24000", false, ado::adFieldUnavailable},
        {"2", false, ado::adFieldUnavailable},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ado::StatusOfFailedRead(c.state, c.dateKind), c.status)
            << "state \"" << c.state << "\" date " << c.dateKind;
}

} // namespace
