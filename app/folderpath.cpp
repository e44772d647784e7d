// Folder paths read as the kernel reads them, on bytes, so that a name that is not UTF-8 stays what it
// is on disk and can still be told apart.
#include "folderpath.h"

#include <QList>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>

ResolvedFolderPath resolvedFolderPath(const QByteArray &path, const QByteArray &current) {
    ResolvedFolderPath resolved;
    const bool relative = !path.startsWith('/');
    if (path.isEmpty() || (relative && current.isEmpty())) {
        resolved.path = path;
        return resolved;
    }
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
        // QDir's absolute paths drop "name/.." as text, but the kernel walks it: through a link to the
        // parent of its target, and not at all after a plain file, a link loop or a folder it may not
        // search. Only an entry that is missing reads as text, since nothing it names is there.
        const QByteArray walked = result + "/..";
        struct stat st;
        const int error = ::stat(walked.constData(), &st) == 0 ? 0 : errno;
        if (error != 0 && error != ENOENT) {
            resolved.unfollowed = walked;
            resolved.error = error;
            return resolved;
        }
        if (char *real = ::realpath(result.isEmpty() ? "/" : result.constData(), nullptr)) {
            result = real;
            std::free(real);
            if (result == "/")
                result.clear();
        }
        result.truncate(std::max(0, result.lastIndexOf('/')));
    }
    resolved.path = result.isEmpty() ? QByteArray("/") : result;
    return resolved;
}
