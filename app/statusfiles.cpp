// The status files: one line of 8-bit text ended by CR LF, written by replacing the file.
#include "statusfiles.h"

#include "logmanager.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>
#include <QTextCodec>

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
    QFile file(statusFilePath(folder, name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray line = toAnsi(text);
    line.append("\r\n");
    bool written = file.write(line) == line.size();
    file.close();
    return written;
}

bool statusFileSucceeded(const QString &folder, const QString &name) {
    QFile file(statusFilePath(folder, name));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString text = fromAnsi(file.readAll());
    return text.contains(QLatin1String(kStatusSucceeded), Qt::CaseInsensitive);
}
