// A file named by an XFileSpec, opened in a mode of read, write and append bits, read through an
// optional 1024-byte window and written as text, with the position and size counters the text file
// and the export writers keep track of. Every failure is an XException.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/win32/win32file.h"
#include "xfilespec.h"
#include "xstring.h"

class XFile {
public:
    // Mode bits of Open.
    static constexpr int kRead = 1;
    static constexpr int kWrite = 2;
    static constexpr int kAppend = 4;
    // With kWrite: the file is created, and the open fails (GetLastError gives ERROR_FILE_EXISTS)
    // when the name is taken, by a link too, so nothing is ever written through a name that was there.
    static constexpr int kNew = 8;
    // The size of the read window of a buffered file.
    static constexpr int kBufferSize = 1024;
    // The texts of a failed write, close and sync, with the path and the system's reason; every
    // writer of files tells these steps' failures in these words.
    static constexpr const char *kWriteErrorText = "Error writing to file: %s: %s";
    static constexpr const char *kCloseErrorText = "Error closing file: %s: %s";
    static constexpr const char *kSyncErrorText = "Could not sync the file %s: %s";
    // The longest path Open converts, in UTF-16 units with the terminator.
    static constexpr int kMaxOpenPath = win32::MAX_PATH;

    // Origins of Seek.
    enum SeekMethod { kFromStart = 0, kFromCurrent = 1, kFromEnd = 2 };

    XFile();
    virtual ~XFile();
    XFile(const XFile &) = delete;
    XFile &operator=(const XFile &) = delete;

    // Opens the file of spec (a file already open is closed first). The folders above it are
    // created, also for reading. Mode exactly kWrite creates or empties the file; any other mode
    // opens it, creating it empty when missing (so a missing file opened for reading reads
    // nothing). kWrite | kAppend starts at the end. Reading shares the file with other readers;
    // writing shares it with nobody. A file opened for reading only must be a regular file, and its
    // open never waits: a FIFO or a device in its place fails the open.
    void Open(const XFileSpec &spec, int mode, bool buffered = false);
    // Closing a closed file does nothing. Bytes still held by the write buffer are written first,
    // and a failure to write them throws as Write does; a close the system refuses (a write it had
    // taken and could not finish) throws "Error closing file: %s: %s" with the path, the reason and
    // the error number as the code. Either way the file is closed.
    void Close();
    bool IsOpen() const { return m_handle != win32::INVALID_HANDLE_VALUE; }
    // Given, Close hands the open file to receiver once its buffered bytes are written, instead of
    // closing it: the receiver syncs it through this same descriptor and closes it later (a set of
    // files replaced together waits for the disk once, at its end). A failed flush closes the file
    // and throws as before. Open clears it.
    using HandleReceiver = std::function<void(win32::HANDLE)>;
    void SetHandleReceiver(HandleReceiver receiver) { m_receiver = std::move(receiver); }

    // One system read of count bytes at the system file pointer; count becomes the bytes read.
    void ReadRaw(void *to, unsigned &count);
    // count bytes from the position (through the window when buffered); count becomes the bytes
    // delivered, fewer at the end of the file.
    void Read(char *to, unsigned &count);
    // Moves the position back one byte (nothing at the start).
    void StepBack();

    // Writes every byte at the system file pointer; a write that cannot finish (a full disk is
    // Win32 error 112) throws "Error writing to file: %s: %s" with the path, the reason and the error
    // number as the code. With write buffering on, the bytes may wait in the buffer until it fills or
    // is flushed.
    void WriteRaw(const void *data, int count);
    // Hands the bytes held by the write buffer to the system; fails as WriteRaw does. Every
    // operation that reads, moves or measures the file flushes first.
    void Flush();
    // Writes the text without its terminator and moves the position and size counters on.
    void Write(const char *text);
    void Write(const XString &text);
    // Waits until every byte written so far has reached the disk. Bytes still in the write buffer
    // are written first and fail as WriteRaw does; a sync the system refuses throws "Could not sync
    // the file %s: %s" with the path, the reason and the error number as the code.
    void Sync();

    // The system file pointer.
    int Tell();
    // Moves the system file pointer; the position counter is the caller's to keep.
    void Seek(int method, int distance);
    void SeekToEnd();
    // The system's size of the open file; 0 when it cannot be read.
    int GetSize();

    int GetMode() const { return m_mode; }
    int GetPosition() const { return m_position; }
    // The size as this object knows it (see Open and Write).
    int GetKnownSize() const { return m_size; }
    // The first file position the read window covers; -1 when it holds nothing.
    int GetWindowStart() const { return m_windowStart; }
    // The Win32 number of the last failing operation, 0 when none failed.
    int GetLastError() const { return m_lastError; }

    // The size of the write buffer: output is handed to the system in pieces of this size.
    static constexpr size_t kWriteBufferSize = 64 * 1024;

protected:
    // Moves the position counter and the system file pointer to position from the start.
    void SetPosition(int position);
    // Text files collect their many small writes (a field, a separator) into the write buffer.
    void SetWriteBuffering(bool on) { m_writeBuffering = on; }
    // Writes length bytes of text and moves the position and size counters on.
    void WriteText(const char *text, size_t length);

private:
    // Throws format with the path and the reason of the error, which becomes the last error.
    [[noreturn]] void RaiseFileError(const char *format, int error);

    win32::HANDLE m_handle;
    XFileSpec m_spec;
    int m_size;
    int m_position;
    int m_mode;
    char *m_buffer;
    int m_windowStart;
    int m_windowEnd;
    int m_lastError;
    bool m_writeBuffering = false;
    std::vector<char> m_pending; // written bytes not yet handed to the system
    HandleReceiver m_receiver;
};
