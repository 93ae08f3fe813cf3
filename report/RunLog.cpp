// The log of the update runs.
#include "report/RunLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "report/FileWrite.h"

namespace report {

QString RunLog::append(const QString& line) const
{
    if (!QDir().mkpath(QFileInfo(path_).absolutePath()))
        return QStringLiteral("a pasta %1 não pôde ser criada").arg(QFileInfo(path_).absolutePath());
    QFile file(path_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text | QIODevice::Unbuffered))
        return file.errorString();
    const qint64 before = file.size();
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    QString problem = writeAll(file, bytes.constData(), bytes.size());
    if (problem.isEmpty())
        problem = syncToDisk(file);
    if (!problem.isEmpty()) {
        // No part of the line stays behind: the log ends as it was.
        file.resize(before);
        return problem;
    }
    file.close();
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    return QString();
}

}  // namespace report
