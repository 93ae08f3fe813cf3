// The log of the update runs.
#include "report/RunLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "report/FileWrite.h"
#include "update/Context.h"

namespace report {

QString RunLog::line(const QDateTime& at, const QStringList& fields)
{
    QStringList parts{at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))};
    for (QString field : fields) {
        field.replace(QStringLiteral("\r\n"), QStringLiteral(" / "));
        field.replace(QLatin1Char('\n'), QStringLiteral(" / "));
        field.replace(QLatin1Char('\r'), QStringLiteral(" / "));
        parts << field.trimmed();
    }
    return parts.join(QStringLiteral(" | "));
}

QString RunLog::editionText(const update::Context& context)
{
    return QStringLiteral("edição ") + QString::number(context.edition);
}

QString RunLog::branchText(const update::Context& context)
{
    if (!context.branchFound)
        return QStringLiteral("nenhuma filial ativa");
    // Joined, not substituted: the texts come from the database.
    return QStringLiteral("filial ") + QString::number(context.branchCode) + QStringLiteral(", CNPJ ") +
           QString::fromStdString(context.branchCnpj) + QStringLiteral(", UF ") +
           QString::fromStdString(context.branchState) + QStringLiteral(", tipo de preço ") +
           QString::number(context.priceType);
}

QString RunLog::linkText(const update::Context& context)
{
    if (!context.priceServerLinkEncrypted)
        return QStringLiteral("ligação ao servidor de preços: criptografia não informada pelo servidor");
    return *context.priceServerLinkEncrypted ? QStringLiteral("ligação ao servidor de preços criptografada")
                                             : QStringLiteral("ligação ao servidor de preços sem criptografia");
}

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
