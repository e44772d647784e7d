// The status files: one line of 8-bit text ended by CR LF, written whole beside the old file and then
// renamed over it, so a host never reads an empty or partial status file.
#include "statusfiles.h"

#include "logmanager.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextCodec>

#include <unistd.h>

namespace {

QString statusFilePath(const QString &folder, const QString &name) {
    QString dir = folder.isEmpty() ? defaultStatusFolder() : folder;
    QDir().mkpath(dir);
    return QDir(dir).filePath(name);
}

// The host reads the status files in the Windows ANSI code page.
QByteArray toAnsi(const QString &text) {
    if (QTextCodec *codec = QTextCodec::codecForName("Windows-1252"))
        return codec->fromUnicode(text);
    return text.toLatin1();
}

QString fromAnsi(const QByteArray &bytes) {
    if (QTextCodec *codec = QTextCodec::codecForName("Windows-1252"))
        return codec->toUnicode(bytes);
    return QString::fromLatin1(bytes);
}

} // namespace

QString statusFileErrorText(const QString &folder, const QString &name) {
    return "Could not write the status file: " + QDir(folder).filePath(name);
}

QString statusTimeText() { return QLocale::c().toString(localNow(), QStringLiteral("yyyy/MM/dd hh:mm:ss")); }

QString documentsFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    return folder;
}

QString defaultStatusFolder() { return documentsFolder() + "/Quillspan Software/Logs"; }

bool removeStatusFile(const QString &folder, const QString &name) {
    return QFile::remove(statusFilePath(folder, name));
}

bool writeStatusFile(const QString &folder, const QString &name, const QString &text) {
    // QSaveFile writes a temporary file in the same folder and renames it over the old one, which
    // stays when the temporary file is given up. Its commit renames even when the buffered bytes fail
    // to reach the disk on close and ignores a failed sync, so both are checked here first.
    QSaveFile file(statusFilePath(folder, name));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray line = toAnsi(text);
    line.append("\r\n");
    const bool whole = file.write(line) == line.size() && file.flush() && ::fsync(file.handle()) == 0;
    if (!whole)
        file.cancelWriting();
    return file.commit();
}

bool statusFileSucceeded(const QString &folder, const QString &name) {
    QFile file(statusFilePath(folder, name));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString text = fromAnsi(file.readAll());
    return text.contains(QLatin1String(kStatusSucceeded), Qt::CaseInsensitive);
}
