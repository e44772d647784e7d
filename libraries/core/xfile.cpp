// XFile over the platform's Win32-style file calls. The read window is a plain copy of file bytes
// from windowStart to windowEnd; writing drops it, so a read never returns bytes older than a write.
#include "xfile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <new>

#include "platform/win32/win32error.h"
#include "platform/win32/win32text.h"
#include "xexception.h"

XFile::XFile()
    : m_handle(win32::INVALID_HANDLE_VALUE), m_size(0), m_position(0), m_mode(0), m_buffer(nullptr),
      m_windowStart(-1), m_windowEnd(-1), m_lastError(0) {}

XFile::~XFile() {
    try {
        Close();
    } catch (...) {
        // A destructor cannot report a failed write; callers that care close or flush first.
    }
}

void XFile::RaiseFileError(const char *format, int error) {
    m_lastError = error;
    XException::Raise(m_lastError, format, m_spec.GetPath(),
                      win32::FormatErrorMessage(static_cast<win32::DWORD>(m_lastError)).c_str());
}

void XFile::Open(const XFileSpec &spec, int mode, bool buffered) {
    if (spec.IsFolder())
        XException::Raise(0, "Can't open non-file: %s", spec.GetPath());
    Close();
    m_receiver = nullptr;
    m_mode = mode;
    m_spec = spec;
    try {
        if (buffered) {
            m_buffer = new (std::nothrow) char[kBufferSize];
            if (m_buffer == nullptr)
                throw XException(XException::kAllocFailedText, 0);
        }
        m_windowStart = m_windowEnd = -1;
        m_spec.GetParent().Create();

        // The path must fit the conversion buffer the system's own path limit is sized for.
        char16_t path[kMaxOpenPath];
        if (win32::MultiByteToWideChar(win32::CP_ACP, m_spec.GetPath(), -1, path, kMaxOpenPath) == 0) {
            m_lastError = static_cast<int>(win32::ERROR_FILENAME_EXCED_RANGE);
            XException::Raise(0, "Could not open file ( %d ): %s", m_lastError, m_spec.GetPath());
        }
        const win32::DWORD access =
            ((mode & kRead) ? win32::GENERIC_READ : 0) | ((mode & kWrite) ? win32::GENERIC_WRITE : 0);
        const win32::DWORD share = (mode & kRead) ? win32::FILE_SHARE_READ : 0;
        const int kind = mode & (kRead | kWrite | kAppend);
        const win32::DWORD creation = (mode & kNew) && kind == kWrite ? win32::CREATE_NEW
                                      : kind == kWrite                ? win32::CREATE_ALWAYS
                                                                      : win32::OPEN_ALWAYS;
        // Whatever is read may lie in a folder that others write to (the import folder): a FIFO there
        // would stall the program at its open, a device would never end.
        const win32::DWORD attributes = (mode & kWrite)
                                            ? win32::FILE_ATTRIBUTE_NORMAL
                                            : win32::FILE_ATTRIBUTE_NORMAL | win32::FILE_FLAG_REGULAR_ONLY;
        m_handle = win32::CreateFileW(path, access, share, creation, attributes);
        if (m_handle == win32::INVALID_HANDLE_VALUE) {
            m_lastError = static_cast<int>(win32::GetLastError());
            XException::Raise(0, "Could not open file ( %d ): %s", m_lastError, m_spec.GetPath());
        }
        m_lastError = 0;
        m_size = (mode & (kRead | kAppend)) ? GetSize() : 0;
        m_position = 0;
        if ((mode & kAppend) && (mode & kWrite)) {
            SeekToEnd();
            m_position = m_size;
        }
    } catch (...) {
        const int lastError = m_lastError;
        Close();
        m_lastError = lastError;
        throw;
    }
}

void XFile::Close() {
    // A failed flush is thrown once the file is closed all the same.
    std::exception_ptr failure;
    if (m_handle != win32::INVALID_HANDLE_VALUE && !m_pending.empty()) {
        try {
            Flush();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    m_pending.clear();
    // The open file goes to its receiver, which syncs it through this same descriptor: a second one,
    // opened later, could miss an error of the first one's writeback.
    if (m_handle != win32::INVALID_HANDLE_VALUE && !failure && m_receiver) {
        const HandleReceiver receiver = std::move(m_receiver);
        m_receiver = nullptr;
        receiver(m_handle);
        m_handle = win32::INVALID_HANDLE_VALUE;
    }
    m_receiver = nullptr;
    bool closeFailed = false;
    if (m_handle != win32::INVALID_HANDLE_VALUE) {
        closeFailed = !win32::CloseHandle(m_handle);
        m_handle = win32::INVALID_HANDLE_VALUE;
        if (closeFailed)
            m_lastError = static_cast<int>(win32::GetLastError());
    }
    delete[] m_buffer;
    m_buffer = nullptr;
    m_windowStart = m_windowEnd = -1;
    m_mode = 0;
    if (failure)
        std::rethrow_exception(failure);
    // The descriptor is gone either way; the bytes it held may not all be in the file.
    if (closeFailed)
        RaiseFileError(kCloseErrorText, m_lastError);
}

void XFile::Flush() {
    if (m_pending.empty())
        return;
    // The buffer is emptied first: bytes that could not be written are not offered again.
    std::vector<char> pending;
    pending.swap(m_pending);
    win32::DWORD written = 0;
    if (!win32::WriteFile(m_handle, pending.data(), static_cast<win32::DWORD>(pending.size()), &written))
        RaiseFileError(kWriteErrorText, static_cast<int>(win32::GetLastError()));
    pending.clear();
    m_pending.swap(pending); // keeps the buffer's storage for the next writes
}

void XFile::ReadRaw(void *to, unsigned &count) {
    Flush();
    win32::DWORD read = 0;
    if (!win32::ReadFile(m_handle, to, count, &read)) {
        count = 0;
        m_lastError = static_cast<int>(win32::GetLastError());
        XException::Raise(m_lastError, "Error reading from file: %s", m_spec.GetPath());
    }
    count = read;
}

void XFile::Read(char *to, unsigned &count) {
    if (count == 0)
        return;
    unsigned delivered = 0;
    if (m_windowStart >= 0 && m_position >= m_windowStart && m_position < m_windowEnd) {
        delivered = std::min(count, static_cast<unsigned>(m_windowEnd - m_position));
        std::memcpy(to, m_buffer + (m_position - m_windowStart), delivered);
    }
    if (delivered < count) {
        const int from = m_position + static_cast<int>(delivered);
        unsigned wanted = count - delivered;
        if (m_buffer != nullptr) {
            Seek(kFromStart, from);
            if (wanted <= static_cast<unsigned>(kBufferSize)) {
                // Refill the window from here, never beyond the size the file is known to have.
                unsigned fill =
                    m_size > from ? static_cast<unsigned>(std::min(kBufferSize, m_size - from)) : 0;
                m_windowStart = m_windowEnd = -1;
                if (fill > 0) {
                    ReadRaw(m_buffer, fill);
                    m_windowStart = from;
                    m_windowEnd = from + static_cast<int>(fill);
                }
                const unsigned copied = std::min(wanted, fill);
                std::memcpy(to + delivered, m_buffer, copied);
                delivered += copied;
            } else {
                ReadRaw(to + delivered, wanted);
                delivered += wanted;
            }
        } else {
            ReadRaw(to + delivered, wanted);
            delivered += wanted;
        }
    }
    m_position += static_cast<int>(delivered);
    count = delivered;
}

void XFile::StepBack() {
    if (m_position <= 0)
        return;
    --m_position;
    if (m_buffer != nullptr) {
        // Inside the window only the counter moves; a buffered read sets the file pointer itself.
        if (m_windowStart >= 0 && m_position >= m_windowStart && m_position < m_windowEnd)
            return;
        Seek(kFromStart, m_position);
    } else {
        Seek(kFromCurrent, -1);
    }
}

void XFile::WriteRaw(const void *data, int count) {
    if (count <= 0)
        return;
    m_windowStart = m_windowEnd = -1;
    const size_t size = static_cast<size_t>(count);
    if (m_writeBuffering) {
        if (m_pending.size() + size > kWriteBufferSize)
            Flush();
        if (size < kWriteBufferSize) {
            if (m_pending.capacity() < kWriteBufferSize)
                m_pending.reserve(kWriteBufferSize);
            const char *bytes = static_cast<const char *>(data);
            m_pending.insert(m_pending.end(), bytes, bytes + size);
            return;
        }
    }
    win32::DWORD written = 0;
    if (!win32::WriteFile(m_handle, data, static_cast<win32::DWORD>(count), &written))
        RaiseFileError(kWriteErrorText, static_cast<int>(win32::GetLastError()));
}

void XFile::Sync() {
    // What waits in the write buffer goes to the system first, so the sync covers every byte; a
    // failure there is a failed write, and told as one.
    Flush();
    if (!win32::FlushFileBuffers(m_handle)) {
        m_lastError = static_cast<int>(win32::GetLastError());
        XException::Raise(m_lastError, kSyncErrorText, m_spec.GetPath(),
                          win32::FormatErrorMessage(static_cast<win32::DWORD>(m_lastError)).c_str());
    }
}

void XFile::WriteText(const char *text, size_t length) {
    // The counters are ints: a text that would carry the position past them is refused unwritten.
    if (length > static_cast<size_t>(INT_MAX - m_position))
        RaiseFileError(kWriteErrorText, static_cast<int>(win32::ERROR_FILE_TOO_LARGE));
    WriteRaw(text, static_cast<int>(length));
    m_position += static_cast<int>(length);
    m_size = std::max(m_size, m_position);
}

void XFile::Write(const char *text) {
    if (text != nullptr)
        WriteText(text, std::strlen(text));
}

void XFile::Write(const XString &text) { WriteText(text.GetText(), static_cast<size_t>(text.GetLength())); }

int XFile::Tell() {
    Flush();
    const win32::DWORD position = win32::SetFilePointer(m_handle, 0, nullptr, win32::FILE_CURRENT);
    if (position == win32::INVALID_SET_FILE_POINTER) {
        m_lastError = static_cast<int>(win32::GetLastError());
        XException::Raise(0, "Error getting file position: %s", m_spec.GetPath());
    }
    return position > static_cast<win32::DWORD>(INT_MAX) ? INT_MAX : static_cast<int>(position);
}

void XFile::Seek(int method, int distance) {
    Flush();
    if (win32::SetFilePointer(m_handle, distance, nullptr, static_cast<win32::DWORD>(method)) ==
        win32::INVALID_SET_FILE_POINTER)
        m_lastError = static_cast<int>(win32::GetLastError());
}

void XFile::SetPosition(int position) {
    m_position = position < 0 ? 0 : position;
    Seek(kFromStart, m_position);
}

void XFile::SeekToEnd() { Seek(kFromEnd, 0); }

int XFile::GetSize() {
    Flush();
    win32::DWORD high = 0;
    const win32::DWORD low = win32::GetFileSize(m_handle, &high);
    if (low == win32::INVALID_FILE_SIZE && win32::GetLastError() != win32::ERROR_SUCCESS)
        return 0;
    if (high != 0 || low > static_cast<win32::DWORD>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(low);
}
