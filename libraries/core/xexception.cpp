// XException: owns a copy of its message, so a thrown exception never points into a buffer that the
// next formatting call reuses.
#include "xexception.h"

#include "xstringhelpers.h"

XException::XException(const char *message, int code)
    : m_message(message ? message : ""), m_code(code), m_detail(nullptr) {}

XException::XException(const std::string &message, int code)
    : m_message(message), m_code(code), m_detail(nullptr) {}

XException::XException(const XException &other)
    : std::exception(other), m_message(other.m_message), m_code(other.m_code), m_detail(other.m_detail) {}

XException &XException::operator=(const XException &other) {
    if (this != &other) {
        m_message = other.m_message;
        m_code = other.m_code;
        m_detail = other.m_detail;
    }
    return *this;
}

XException::~XException() = default;

const char *XException::what() const noexcept { return m_message.c_str(); }

std::string XException::FormatText(const char *format, va_list args) {
    if (!format)
        return std::string();
    // One byte more than the longest kept text: vsnprintf cuts and always terminates. Numbers are
    // formatted in the C locale, like every other number text of the foundation.
    char buffer[kMaxMessageLength + 1];
    int n = FormatCLocaleV(buffer, sizeof buffer, format, args);
    if (n < 0)
        return std::string();
    return std::string(buffer, n > kMaxMessageLength ? kMaxMessageLength : n);
}

std::string XException::FormatText(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatText(format, args);
    va_end(args);
    return text;
}

void XException::Raise(int code, const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatText(format, args);
    va_end(args);
    throw XException(text, code);
}
