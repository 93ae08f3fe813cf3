// FailureCause: which of the plain causes a failure is.
#include "update/FailureCause.h"

#include "firebird/Error.h"

namespace update {

QString plainCause(const std::exception& error, FailurePoint where, std::optional<int> product)
{
    const auto* failure = dynamic_cast<const firebird::Error*>(&error);
    // A call given up says already which database did not answer.
    if (!failure || failure->noAnswer())
        return QString();
    // Only reading the list beyond a row fetches from the price server; the
    // rows' lookups and writes and the closing statements are the pharmacy's.
    const bool pharmacy = where != FailurePoint::ReadingList;
    if (failure->connectionLost())
        return pharmacy ? QStringLiteral("A ligação com o banco de dados da farmácia foi perdida.")
                        : QStringLiteral("A ligação com o banco da lista de preços no servidor de preços foi perdida.");
    if (!pharmacy)
        return QString();
    if (failure->lockConflict())
        return product ? QStringLiteral("Outro usuário está alterando o preço do produto %1 neste momento; tente "
                                        "novamente quando ele terminar.")
                             .arg(*product)
                       : QStringLiteral("Outro usuário está alterando preços desta filial neste momento; tente "
                                        "novamente quando ele terminar.");
    return QStringLiteral("O banco da farmácia recusou a gravação:");
}

QString withPlainCause(const std::exception& error, FailurePoint where, std::optional<int> product)
{
    const QString message = QString::fromUtf8(error.what());
    const QString cause = plainCause(error, where, product);
    if (cause.isEmpty())
        return message;
    // "…: " leads into the server's message; a sentence stands on its line.
    return cause + (cause.endsWith(QLatin1Char(':')) ? QLatin1Char(' ') : QLatin1Char('\n')) + message;
}

}  // namespace update
