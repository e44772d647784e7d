// The one exception type below the application framework: a message it owns, an integer code (a
// Win32 error, a SQLite result code, an HRESULT or 0) and a detail pointer a subclass may set.
#pragma once

#include <cstdarg>
#include <exception>
#include <string>

class XException : public std::exception {
public:
    // The longest message Raise keeps; a longer formatted text is cut after this many characters.
    static constexpr int kMaxMessageLength = 1024;
    // The texts of the foundation classes' allocation failures (code 0), kept in one place.
    static constexpr const char *kAllocFailedText = "Failed to allocate memory.";
    static constexpr const char *kReallocFailedText = "Failed to reallocate memory.";

    // The message is copied (null gives ""); the detail pointer starts null.
    XException(const char *message, int code = 0);
    XException(const std::string &message, int code = 0);
    // Copies own a new copy of the text; the code and the detail pointer are copied as they are.
    XException(const XException &other);
    XException &operator=(const XException &other);
    ~XException() override;

    const char *what() const noexcept override;
    int GetCode() const { return m_code; }
    // Null unless a subclass set it; never freed by XException.
    void *GetDetail() const { return m_detail; }

    // Formats the message printf-style (cut to kMaxMessageLength characters) and throws
    // XException(message, code).
    [[noreturn]] static void Raise(int code, const char *format, ...) __attribute__((format(printf, 2, 3)));

    // The printf-style text of format and args, cut to kMaxMessageLength characters; the building
    // block of Raise, also for subclasses that format their own texts.
    static std::string FormatText(const char *format, va_list args);
    static std::string FormatText(const char *format, ...) __attribute__((format(printf, 1, 2)));

protected:
    void SetDetail(void *detail) { m_detail = detail; }

private:
    std::string m_message;
    int m_code;
    void *m_detail;
};
