// Checked writes of the run's files.
#include "report/FileWrite.h"

#include <cerrno>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace report {
namespace {

QString failed(const QString& why)
{
    return QStringLiteral("a gravação do arquivo falhou (") +
           (why.isEmpty() ? QStringLiteral("erro desconhecido") : why) + QLatin1Char(')');
}

}  // namespace

QString writeAll(QFileDevice& file, const char* data, qint64 size)
{
    while (size > 0) {
        // A write cut short by a limit says why on the next one.
        const qint64 written = file.write(data, size);
        if (written <= 0)
            return failed(file.errorString());
        data += written;
        size -= written;
    }
    return QString();
}

QString syncToDisk(QFileDevice& file)
{
#ifdef Q_OS_UNIX
    const int handle = file.handle();
    if (handle < 0)
        return QString();
    int error = 0;
    do
        error = ::fsync(handle) == 0 ? 0 : errno;
    while (error == EINTR);
    // EINVAL and EROFS: the file is a device or a system that does not sync.
    if (error != 0 && error != EINVAL && error != EROFS)
        return failed(qt_error_string(error));
#else
    Q_UNUSED(file);
#endif
    return QString();
}

}  // namespace report
