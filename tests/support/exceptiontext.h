// Small helpers of the tests that look at foundation text and at what a call raised.
#pragma once

#include "libraries/core/xexception.h"
#include "libraries/core/xstring.h"

#include <string>

namespace testsupport {

// The bytes of a narrow string.
inline std::string Text(const XString &text) { return text.GetText(); }

// What a call raised, or "" when it raised nothing.
template <class F> std::string Raised(F &&call) {
    try {
        call();
    } catch (const XException &error) {
        return error.what();
    }
    return std::string();
}

} // namespace testsupport
