// COM failures of the ADO layer: an HRESULT (a 32-bit value whose top bit marks a failure), the
// source that raised it and its description, thrown where ADO throws. Callers format the code, the
// code's message text and the two texts into their own error lines.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace ado {

using HRESULT = std::uint32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = 0x80004001;
constexpr HRESULT E_NOINTERFACE = 0x80004002;
constexpr HRESULT E_FAIL = 0x80004005;
constexpr HRESULT E_OUTOFMEMORY = 0x8007000E;
constexpr HRESULT E_INVALIDARG = 0x80070057;
constexpr HRESULT CO_E_NOTINITIALIZED = 0x800401F0;
constexpr HRESULT DISP_E_TYPEMISMATCH = 0x80020005;
constexpr HRESULT DISP_E_OVERFLOW = 0x8002000A;
// Provider (OLE DB) failures.
constexpr HRESULT DB_E_ERRORSINCOMMAND = 0x80040E14;
constexpr HRESULT DB_E_ERRORSOCCURRED = 0x80040E21;
constexpr HRESULT DB_E_ABORTLIMITREACHED = 0x80040E31;
constexpr HRESULT DB_E_NOTABLE = 0x80040E37;
// Failures raised by ADO itself (source "ADODB.<object>").
constexpr HRESULT adErrInvalidArgument = 0x800A0BB9;
constexpr HRESULT adErrNoCurrentRecord = 0x800A0BCD;
constexpr HRESULT adErrItemNotFound = 0x800A0CC1;
constexpr HRESULT adErrFeatureNotAvailable = 0x800A0CB3;
constexpr HRESULT adErrObjectClosed = 0x800A0E78;
constexpr HRESULT adErrObjectOpen = 0x800A0E79;
constexpr HRESULT adErrProviderNotFound = 0x800A0E7A;
constexpr HRESULT adErrInvalidConnection = 0x800A0E7D;

// A negative HRESULT is a failure.
inline bool Failed(HRESULT hr) { return (hr & 0x80000000u) != 0; }

// The system's message text for a code, without a line end: "Unspecified error" for E_FAIL; a code
// of the interface range 0x80040200-0x8004FFFF without a text of its own gives "IDispatch error #n"
// (n = code - 0x80040200), any other unknown code "Unknown error 0x800A0E7A" (upper-case hex).
std::string ComErrorMessage(HRESULT code);

class ComError : public std::exception {
public:
    // Source and description may be absent (the callers print an absent one as "(null)").
    explicit ComError(HRESULT code, std::optional<std::u16string> source = std::nullopt,
                      std::optional<std::u16string> description = std::nullopt);

    HRESULT Code() const { return m_code; }
    std::string ErrorMessage() const { return ComErrorMessage(m_code); }
    const std::optional<std::u16string> &Source() const { return m_source; }
    const std::optional<std::u16string> &Description() const { return m_description; }

    // The description as UTF-8, else the code's message text.
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    HRESULT m_code;
    std::optional<std::u16string> m_source;
    std::optional<std::u16string> m_description;
    std::string m_what;
};

// The failure ADO itself raises for one of the adErr codes above (or DB_E_ERRORSOCCURRED), with
// ADO's description of it, for example "Operation is not allowed when the object is closed.", and
// the given source ("ADODB.Recordset").
ComError MakeAdoError(HRESULT code, const std::u16string &source);

} // namespace ado
