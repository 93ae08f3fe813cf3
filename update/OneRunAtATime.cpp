// One update run at a time: the lock and its warning.
#include "update/OneRunAtATime.h"

#include <QDateTime>
#include <QStringList>

namespace update {

std::unique_ptr<data::RunLock> takeRunLock(const firebird::Connection& pharmacy, int branch, QString& warning)
{
    auto lock = std::make_unique<data::RunLock>(pharmacy, branch, data::RunLock::thisProcess());
    if (lock->held())
        return lock;
    warning = anotherRunWarning(*lock->holder());
    return nullptr;
}

QString anotherRunWarning(const data::RunLock::Holder& holder)
{
    // The server's time, as its text gives it; shown in the Brazilian way
    // whatever the locale.
    const QDateTime since =
        QDateTime::fromString(QString::fromStdString(holder.since).left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QStringList known;
    if (since.isValid())
        known << QStringLiteral("iniciada em ") + since.toString(QStringLiteral("dd/MM/yyyy 'às' HH:mm:ss"));
    if (!holder.who.empty())
        known << QStringLiteral("por ") + QString::fromStdString(holder.who);
    return QStringLiteral("Outra atualização desta filial está em andamento") +
           (known.isEmpty() ? QString() : QStringLiteral(" (") + known.join(QStringLiteral(", ")) + QLatin1Char(')')) +
           QStringLiteral(". Nada foi gravado; tente novamente quando ela terminar.");
}

}  // namespace update
