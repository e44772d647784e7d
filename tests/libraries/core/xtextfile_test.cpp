// Separated text files: the exact bytes written, and the token reader on files written byte by byte.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "libraries/core/xexception.h"
#include "libraries/core/xfilespec.h"
#include "libraries/core/xtextfile.h"
#include "platform/win32/win32error.h"
#include "support/exceptiontext.h"
#include "support/filetestfolder.h"

namespace {

using testsupport::Thrown;
using XTextFileTest = FileTestFolder;

TEST_F(XTextFileTest, FieldsAreWrittenByteForByteWithTabsAndCrLf) {
    XTextFile file('\t', "", "", "", 0);
    file.Open(XFileSpec(P("table.rxf").c_str()), XFile::kWrite, false);
    const std::vector<std::vector<const char *>> lines = {
        {"a", "", "c"},
        {"x", "y\tz", "line\r\nend"}, // written unchanged, the reader of the file then sees more fields
        {"\xE9t\xE9", "\"quoted\""},
        {""},
    };
    for (const auto &line : lines) {
        for (const char *field : line)
            file.WriteField(field);
        file.EndLine();
    }
    EXPECT_TRUE(file.IsAtLineStart());
    EXPECT_EQ(file.GetPosition(), file.GetKnownSize());
    file.Close();
    EXPECT_EQ(Content("table.rxf"), "a\t\tc\r\n"
                                    "x\ty\tz\tline\r\nend\r\n"
                                    "\xE9t\xE9\t\"quoted\"\r\n"
                                    "\r\n");
}

// Fields reach the disk in pieces of the write buffer: what waits in it is written by Flush, by
// anything that reads, moves or measures the file, and by Close, so no byte is lost or reordered.
TEST_F(XTextFileTest, WritesAreBufferedUntilFlushedMovedOrClosed) {
    XTextFile file('\t', "", "", "", 0);
    file.Open(XFileSpec(P("big.rxf").c_str()), XFile::kWrite, false);
    std::string expected;
    file.WriteField("head");
    file.EndLine();
    expected += "head\r\n";
    EXPECT_EQ(Content("big.rxf"), ""); // still in the buffer
    EXPECT_EQ(file.GetSize(), 6);      // measuring flushes
    EXPECT_EQ(Content("big.rxf"), expected);
    // More than the buffer holds, in small pieces: full buffers are written on the way.
    for (int i = 0; i < 20000; ++i) {
        const std::string field = std::to_string(i);
        file.WriteField(field.c_str());
        file.WriteField("x");
        file.EndLine();
        expected += field + "\tx\r\n";
    }
    const size_t onDisk = Content("big.rxf").size();
    EXPECT_GT(onDisk, XFile::kWriteBufferSize);
    EXPECT_LT(onDisk, expected.size());
    EXPECT_TRUE(expected.compare(0, onDisk, Content("big.rxf")) == 0);
    // A field longer than the buffer goes out whole, after what waited before it.
    const std::string longField(XFile::kWriteBufferSize + 10, 'L');
    file.WriteField(longField.c_str());
    expected += longField; // the first field of its line: no separator
    EXPECT_EQ(file.Tell(), static_cast<int>(expected.size()));
    file.Flush();
    EXPECT_TRUE(Content("big.rxf") == expected);
    file.EndLine();
    expected += "\r\n";
    EXPECT_EQ(file.GetPosition(), static_cast<int>(expected.size()));
    file.Close();
    EXPECT_TRUE(Content("big.rxf") == expected);

    // Reading after writing sees every byte written.
    XTextFile both('\t', "", "", "", 0);
    both.Open(XFileSpec(P("both.rxf").c_str()), XFile::kRead | XFile::kWrite, true);
    both.Write("abc\r\n");
    both.Seek(XFile::kFromStart, 0);
    char bytes[8] = {};
    unsigned count = sizeof bytes;
    both.ReadRaw(bytes, count);
    EXPECT_EQ(std::string(bytes, count), "abc\r\n");
}

// A write the disk cannot take is reported when the buffer goes out: by Flush, or by Close, which
// closes the file all the same.
TEST_F(XTextFileTest, AWriteThatCannotFinishFailsWhenTheBufferGoesOut) {
    struct stat st;
    if (::stat("/dev/full", &st) != 0)
        GTEST_SKIP() << "no /dev/full";
    const std::pair<std::string, int> full(
        "Error writing to file: /dev/full: There is not enough space on the disk.",
        static_cast<int>(win32::ERROR_DISK_FULL));
    XTextFile file('\t', "", "", "", 0);
    file.Open(XFileSpec("/dev/full"), XFile::kWrite, false);
    file.WriteField("row");
    file.EndLine();
    EXPECT_EQ(Thrown([&] { file.Flush(); }), full);
    EXPECT_EQ(file.GetLastError(), 112);
    file.WriteField("again");
    EXPECT_EQ(Thrown([&] { file.Close(); }), full);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(Thrown([&] { file.Close(); }).first, "no exception"); // closed: nothing left to write
}

struct Token {
    std::string text;
    char ended;
    bool operator==(const Token &o) const { return text == o.text && ended == o.ended; }
};

std::ostream &operator<<(std::ostream &out, const Token &t) {
    return out << "[" << t.text << "|" << int(t.ended) << "]";
}

TEST_F(XTextFileTest, TokensQuotesAndLineEnds) {
    struct Case {
        const char *content;
        const char *delimiters;
        std::vector<Token> tokens; // read until ReadToken answers false
    } cases[] = {
        // The quotes are dropped and the blank inside them kept.
        {"name=\"x y\">", " =>", {{"name", '='}, {"x y", '>'}}},
        // Two double quotes inside a stretch end it and open it again.
        {"\"a\"\"b\" next", " ", {{"ab", ' '}, {"next", 't'}}},
        // Leading blanks go unless a blank is a delimiter; a delimiter first gives an empty token.
        {"   lead,,x", ",", {{"lead", ','}, {"", ','}, {"x", 'x'}}},
        // A line end ends the token and stays; the next call then answers false.
        {"one\r\ntwo", ",", {{"one", '\r'}}},
        // Control bytes and 0xFF are dropped, TAB and 0x80..0xFE kept.
        {"a\x01\tb\xFF\xE9;", ";", {{"a\tb\xE9", ';'}}},
    };
    for (const Case &c : cases) {
        MakeFile("t.txt", c.content);
        XTextFile file(' ', "\"", "\"", "", 0);
        file.OpenForRead(XFileSpec(P("t.txt").c_str()));
        std::vector<Token> tokens;
        XString token;
        char ended = 0;
        while (tokens.size() < 10 && file.ReadToken(c.delimiters, token, ended))
            tokens.push_back({token.GetText(), ended});
        EXPECT_EQ(tokens, c.tokens) << c.content;
    }
}

TEST_F(XTextFileTest, SkippingCountsLinesAndNoEscapeQuotesOnlyOpenATokenStart) {
    MakeFile("s.txt", "  skip\r\n\r\nb\rc\nd'x'y");
    XTextFile file(0, "'", "'", "'", 0);
    file.OpenForRead(XFileSpec(P("s.txt").c_str()));
    EXPECT_EQ(file.GetLine(), 0);
    EXPECT_EQ(file.SkipSpaces(), 2);
    EXPECT_EQ(file.SkipToLineEnd(), 4);
    EXPECT_EQ(file.GetLine(), 2); // CR LF twice
    EXPECT_TRUE(file.PeekIs('b'));
    EXPECT_EQ(file.SkipToLineEnd(), 1);
    EXPECT_EQ(file.SkipToLineEnd(), 1);
    EXPECT_EQ(file.GetLine(), 4); // then CR alone and LF alone
    XString token;
    char ended = 0;
    ASSERT_TRUE(file.ReadToken("", token, ended));
    EXPECT_EQ(token, "d'x'y");           // inside a token the quote is text
    EXPECT_EQ(file.GetSeparator(), 'y'); // separator 0 became the byte that ended the first token
    EXPECT_FALSE(file.ReadToken("", token, ended));
    EXPECT_EQ(file.Peek(), -1);
}

TEST_F(XTextFileTest, CodePageModesFollowTheLineEnds) {
    struct Case {
        const char *content;
        int mode;
        int kind;
        std::string token;
    } cases[] = {
        {"caf\x8E\rnext\r", XTextFile::kMacToAnsi, XTextFile::kLineEndCR, "caf\xE9"}, // Mac Roman e acute
        {"caf\xE9\r\n", XTextFile::kAnsiToMac, XTextFile::kLineEndCRLF, "caf\x8E"},   // and back
        {"caf\x8E\r\n", XTextFile::kMacToAnsi, XTextFile::kLineEndCRLF, "caf\x8E"},   // no conversion
        {"caf\xE9\n", XTextFile::kAnsiToMac, XTextFile::kLineEndLF, "caf\xE9"},
        {"\xEF\xBB\xBFx\r\n", XTextFile::kMacToAnsi, XTextFile::kLineEndLF, "\xEF\xBB\xBFx"},
        {"caf\x8E\r", XTextFile::kNoConversion, XTextFile::kLineEndUnknown, "caf\x8E"},
    };
    for (const Case &c : cases) {
        MakeFile("cp.txt", c.content);
        XTextFile file('\t', "", "", "", c.mode);
        file.OpenForRead(XFileSpec(P("cp.txt").c_str()));
        EXPECT_EQ(file.GetLineEndKind(), c.kind) << c.content;
        EXPECT_EQ(file.GetPosition(), 0);
        XString token;
        char ended = 0;
        ASSERT_TRUE(file.ReadToken("\t", token, ended)) << c.content;
        EXPECT_EQ(std::string(token.GetText()), c.token) << c.content;
    }
}

} // namespace
