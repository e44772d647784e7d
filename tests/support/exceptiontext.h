// Small helpers of the tests that look at foundation text and at what a call raised.
#pragma once

#include "libraries/core/xexception.h"
#include "libraries/core/xstring.h"

#include <string>
#include <utility>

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

// What a call raised and its error code, or "no exception" and -1 when it raised nothing.
template <class F> std::pair<std::string, int> Thrown(F &&call) {
    try {
        call();
    } catch (const XException &error) {
        return {error.what(), error.GetCode()};
    }
    return {"no exception", -1};
}

} // namespace testsupport
