// Checked writes of the run's files.
#include "report/FileWrite.h"

#include <cerrno>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <QSaveFile>

#include <windows.h>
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
#elif defined(Q_OS_WIN)
    // Qt keeps the file's own handle to itself. Windows writes back a file's
    // cached data whichever handle asks, so a second handle on the same file,
    // after Qt has handed over its buffer, serves FlushFileBuffers.
    if (!file.flush())
        return failed(file.errorString());
    // A QSaveFile writes a temporary file of its own and syncs it in commit().
    if (qobject_cast<QSaveFile*>(&file))
        return QString();
    const HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t*>(file.fileName().utf16()), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return failed(qt_error_string(static_cast<int>(GetLastError())));
    const bool flushed = FlushFileBuffers(handle) != 0;
    const DWORD error = flushed ? 0 : GetLastError();
    CloseHandle(handle);
    if (!flushed)
        return failed(qt_error_string(static_cast<int>(error)));
#else
    Q_UNUSED(file);
#endif
    return QString();
}

}  // namespace report
