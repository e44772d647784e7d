// Captures what the process writes to standard output and standard error, at the descriptor level,
// so lines written through Qt text streams and C stdio are both seen. With one shared file the
// relative order of the two streams is kept too.
#pragma once

#include <cstdio>
#include <string>

#include <unistd.h>

class StreamCapture {
public:
    // shared: both streams go into one file (their order is kept); otherwise one file each.
    explicit StreamCapture(bool shared = false) {
        std::fflush(stdout);
        std::fflush(stderr);
        m_out = std::tmpfile();
        m_err = shared ? m_out : std::tmpfile();
        m_savedOut = dup(1);
        m_savedErr = dup(2);
        dup2(fileno(m_out), 1);
        dup2(fileno(m_err), 2);
    }
    ~StreamCapture() {
        stop();
        std::fclose(m_out);
        if (m_err != m_out)
            std::fclose(m_err);
    }

    void stop() {
        if (m_savedOut < 0)
            return;
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(m_savedOut, 1);
        dup2(m_savedErr, 2);
        close(m_savedOut);
        close(m_savedErr);
        m_savedOut = m_savedErr = -1;
    }

    std::string out() { return read(m_out); }
    std::string err() { return read(m_err); }

private:
    std::string read(FILE *file) {
        stop();
        std::string text;
        std::rewind(file);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, n);
        return text;
    }

    FILE *m_out = nullptr;
    FILE *m_err = nullptr;
    int m_savedOut = -1;
    int m_savedErr = -1;
};
