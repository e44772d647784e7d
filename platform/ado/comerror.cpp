// Message texts of the COM codes the layer raises, and the failures ADO raises itself.
#include "comerror.h"

#include "platform/win32/win32text.h"

#include <cstdio>

namespace ado {

namespace {

// Turns COM codes into text and builds the exceptions that carry them. Two tables of code and text
// are searched in order: one serves the message of a bare code, the other supplies the description
// MakeAdoError stores in the error. A code known only to the second table therefore still gets a
// numeric text from ComErrorMessage.
struct CodeText {
    HRESULT code;
    const char *text;
};

// The system's messages for the codes that have one.
const CodeText kSystemMessages[] = {
    {S_OK, "The operation completed successfully."},
    {S_FALSE, "Incorrect function."},
    {E_NOTIMPL, "Not implemented"},
    {E_NOINTERFACE, "No such interface supported"},
    {E_FAIL, "Unspecified error"},
    {E_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
    {E_INVALIDARG, "The parameter is incorrect."},
    {CO_E_NOTINITIALIZED, "CoInitialize has not been called."},
    {DISP_E_TYPEMISMATCH, "Type mismatch."},
    {DISP_E_OVERFLOW, "Out of present range."},
};

// ADO's descriptions of the failures it raises itself.
const CodeText kAdoDescriptions[] = {
    {adErrInvalidArgument,
     "Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another."},
    {adErrNoCurrentRecord,
     "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current record."},
    {adErrItemNotFound,
     "Item cannot be found in the collection corresponding to the requested name or ordinal."},
    {adErrFeatureNotAvailable, "Object or provider is not capable of performing requested operation."},
    {adErrObjectClosed, "Operation is not allowed when the object is closed."},
    {adErrObjectOpen, "Operation is not allowed when the object is open."},
    {adErrProviderNotFound, "Provider cannot be found. It may not be properly installed."},
    {adErrInvalidConnection,
     "The connection cannot be used to perform this operation. It is either closed or invalid in this context."},
    {DB_E_ERRORSOCCURRED,
     "Multiple-step OLE DB operation generated errors. Check each OLE DB status value, if available. No work was done."},
};

} // namespace

// A linear search of the system table comes first, so a listed code never reaches the numeric
// forms. DB_E_ERRORSINCOMMAND (0x80040E14) is not listed and lies in the interface range: 0xC14
// above its start, it gives "IDispatch error #3092".
std::string ComErrorMessage(HRESULT code) {
    for (const CodeText &entry : kSystemMessages)
        if (entry.code == code)
            return entry.text;
    char text[64];
    // Interface-specific codes have no system text; they are named by their number in that range.
    if (code >= 0x80040200u && code <= 0x8004FFFFu)
        std::snprintf(text, sizeof text, "IDispatch error #%u", static_cast<unsigned>(code - 0x80040200u));
    else
        std::snprintf(text, sizeof text, "Unknown error 0x%X", static_cast<unsigned>(code));
    return text;
}

// The UTF-8 text is built here because what() is noexcept and returns a pointer, which stays valid
// as long as the error keeps m_what unchanged.
ComError::ComError(HRESULT code, std::optional<std::u16string> source,
                   std::optional<std::u16string> description)
    : m_code(code), m_source(std::move(source)), m_description(std::move(description)) {
    // Reads the member, since the parameter has been moved from. Presence decides, not length: an
    // empty description still replaces the code's message.
    m_what = m_description ? win32::Utf16ToUtf8(*m_description) : ComErrorMessage(m_code);
}

ComError MakeAdoError(HRESULT code, const std::u16string &source) {
    for (const CodeText &entry : kAdoDescriptions)
        if (entry.code == code)
            return ComError(code, source, win32::Utf8ToUtf16(entry.text));
    // With no description, what() falls back to ComErrorMessage.
    return ComError(code, source, std::nullopt);
}

} // namespace ado
