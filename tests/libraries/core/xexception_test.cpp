// XException: owned message text, the 1024-character cut of Raise, and copies and rethrows that keep
// the code and the detail pointer.
#include "libraries/core/xexception.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// A subclass that sets the detail pointer, as the SQLite errors do.
class DetailedException : public XException {
public:
    // Message and code go to the base class; the detail is a bare pointer, which the tests compare
    // by address.
    DetailedException(const char *message, int code, void *detail) : XException(message, code) {
        SetDetail(detail);
    }
};

} // namespace

TEST(XException, OwnsItsText) {
    std::string text = "Could not open file";
    XException e(text.c_str(), 5);
    // Overwrites the caller's characters, so an exception that had only kept the pointer would now
    // read "xxx".
    text.assign(text.size(), 'x');
    EXPECT_STREQ(e.what(), "Could not open file");
    EXPECT_EQ(e.GetCode(), 5);
    EXPECT_EQ(e.GetDetail(), nullptr);
    // A null message becomes an empty text, so what() can be used without a null check.
    EXPECT_STREQ(XException(static_cast<const char *>(nullptr), 0).what(), "");
}

TEST(XException, CopyIsDeep) {
    int detail = 0;
    DetailedException original("message one", -1, &detail);
    // Copying into the base type drops the subclass but keeps the detail, because that is stored
    // in XException.
    XException copy(original);
    EXPECT_NE(copy.what(), original.what());
    EXPECT_STREQ(copy.what(), "message one");
    EXPECT_EQ(copy.GetCode(), -1);
    EXPECT_EQ(copy.GetDetail(), &detail);

    XException assigned("other", 1);
    // Assignment has to replace a message, a code and a detail that already exist.
    assigned = original;
    EXPECT_STREQ(assigned.what(), "message one");
    EXPECT_EQ(assigned.GetDetail(), &detail);
}

TEST(XException, RaiseFormats) {
    try {
        XException::Raise(32, "Error writing to file: %s (%d)", "/data/x.txt", 112);
        // Reached only if Raise returns instead of throwing.
        FAIL();
    } catch (const XException &e) {
        EXPECT_STREQ(e.what(), "Error writing to file: /data/x.txt (112)");
        EXPECT_EQ(e.GetCode(), 32);
    }
    try {
        XException::Raise(0, "100%% done, no directives");
        FAIL();
    } catch (const XException &e) {
        EXPECT_STREQ(e.what(), "100% done, no directives");
    }
    try {
        // 2 to the power of 40 does not fit 32 bits, so a formatter that read a shorter argument
        // would also spoil the "%.2f" after it.
        long long big = 1LL << 40;
        XException::Raise(0, "%lld %.2f", big, 2.5);
        FAIL();
    } catch (const XException &e) {
        EXPECT_STREQ(e.what(), "1099511627776 2.50");
    }
}

TEST(XException, RaiseCutsLongTextsTo1024Characters) {
    // The running alphabet makes a cut at the wrong place or a shifted text visible, which equal
    // letters would hide.
    std::string longText(2000, 'a');
    for (size_t i = 0; i < longText.size(); ++i)
        longText[i] = static_cast<char>('a' + i % 26);
    try {
        XException::Raise(7, "%s", longText.c_str());
        FAIL();
    } catch (const XException &e) {
        EXPECT_EQ(std::string(e.what()), longText.substr(0, 1024));
        EXPECT_EQ(e.GetCode(), 7);
    }
    // The limit counts characters without the terminator, so a text of exactly 1024 comes through
    // whole.
    EXPECT_EQ(XException::FormatText("%s", longText.c_str()).size(), 1024u);
    EXPECT_EQ(XException::FormatText("%s", std::string(1024, 'b').c_str()), std::string(1024, 'b'));
}

TEST(XException, RethrowKeepsCodeAndDetail) {
    int detail = 0;
    try {
        try {
            throw DetailedException("inner", 19, &detail);
        } catch (XException &) {
            // A bare throw passes on the same object; throwing a caught XException by name would
            // copy only the base part, and the dynamic_cast below would give null.
            throw;
        }
    } catch (const XException &e) {
        EXPECT_STREQ(e.what(), "inner");
        EXPECT_EQ(e.GetCode(), 19);
        EXPECT_EQ(e.GetDetail(), &detail);
        EXPECT_NE(dynamic_cast<const DetailedException *>(&e), nullptr);
    }
}

TEST(XException, IsAStandardException) {
    try {
        // Handlers for std::exception must catch it and reach the text through what().
        XException::Raise(0, "as %s", "std::exception");
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "as std::exception");
    }
}
