// Reads back an update file (Update <time>.RDU) that a run wrote, for tests that follow its rows
// across runs.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <set>
#include <string>

namespace testsupport {

// An update file read back: whether it has the frame of a finished file (every section closed by its
// end marker, the timing block last) and its rows, each as "title|column line|row".
struct UpdateFileRows {
    bool complete = false;
    std::set<std::string> rows;
};

inline UpdateFileRows ReadUpdateFileRows(const QString &path) {
    UpdateFileRows result;
    QFile file(path);
    const QString text = QString::fromLatin1(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    if (!text.endsWith("\r\n"))
        return result;
    QStringList lines = text.split("\r\n");
    lines.removeLast();
    int i = lines.indexOf("// Import Files and Headers");
    if (i < 0)
        return result;
    i += 3;
    while (i < lines.size() && lines[i] != "//  Timing ") {
        const QString title = lines[i];
        if (!title.startsWith("// ") || i + 1 >= lines.size())
            return result;
        const QString header = lines[i + 1];
        i += 2;
        while (i < lines.size() && lines[i] != "*")
            result.rows.insert((title + "|" + header + "|" + lines[i++]).toStdString());
        if (i + 1 >= lines.size() || lines[i + 1] != "")
            return result;
        i += 2;
    }
    result.complete = i == lines.size() - 5 && lines[i + 4].isEmpty();
    return result;
}

} // namespace testsupport
