// Folder paths read as the kernel reads them, on bytes, so that a name that is not UTF-8 stays what it
// is on disk and can still be told apart.
#include "folderpath.h"

#include <QList>

#include <algorithm>
#include <cstdlib>

QByteArray resolvedFolderPath(const QByteArray &path, const QByteArray &current) {
    const bool relative = !path.startsWith('/');
    if (path.isEmpty() || (relative && current.isEmpty()))
        return path;
    // The path so far, without a trailing separator: empty stands for the root.
    QByteArray result = relative ? current : QByteArray();
    while (result.endsWith('/'))
        result.chop(1);
    for (const QByteArray &name : path.split('/')) {
        if (name.isEmpty() || name == ".")
            continue;
        if (name != "..") {
            result += '/' + name;
            continue;
        }
        // A ".." after a symbolic link leads to the parent of its target, and QDir's absolute paths
        // drop "link/.." as text. Only the kernel's reading names the folder that opening the path
        // reaches; for an entry that is missing it reads as text, since nothing it names is there.
        if (char *real = ::realpath(result.isEmpty() ? "/" : result.constData(), nullptr)) {
            result = real;
            std::free(real);
            if (result == "/")
                result.clear();
        }
        result.truncate(std::max(0, result.lastIndexOf('/')));
    }
    return result.isEmpty() ? QByteArray("/") : result;
}
