// One entry of a connection's Errors collection: a provider error of the last failed call.
#pragma once

#include <cstdint>
#include <string>

namespace ado {

class Error {
public:
    Error(std::int32_t number, std::u16string description, std::string sqlState = std::string(),
          std::int32_t nativeError = 0, std::u16string source = std::u16string())
        : m_number(number), m_description(std::move(description)), m_sqlState(std::move(sqlState)),
          m_nativeError(nativeError), m_source(std::move(source)) {}

    // The driver's native error number, or E_FAIL (0x80004005) when the driver gives none; callers
    // print it as an unsigned 32-bit value.
    std::int32_t Number() const { return m_number; }
    const std::u16string &Description() const { return m_description; }
    // The five-character ODBC SQL state ("IM002"), "" for an error that did not come from ODBC.
    const std::string &SQLState() const { return m_sqlState; }
    std::int32_t NativeError() const { return m_nativeError; }
    const std::u16string &Source() const { return m_source; }

private:
    std::int32_t m_number;
    std::u16string m_description;
    std::string m_sqlState;
    std::int32_t m_nativeError;
    std::u16string m_source;
};

} // namespace ado
