// The window's title and the update button's caption.
#include "session/WindowTexts.h"

#include <QDate>

#include "update/RegionalFormat.h"

QString editionTitle(const std::string& edition, const QDate& validFrom)
{
    const QString date = validFrom.isNull() ? QString() : update::RegionalFormat().shortDate(validFrom);
    return QStringLiteral("Preços -> Edição Nº: ") + QString::fromStdString(edition) + QStringLiteral(" Data: ") + date;
}

QString updateButtonCaption(std::string_view rateLabel)
{
    // Two blanks before the hyphen, as on every caption the button has had.
    return QStringLiteral("ATUALIZAR PREÇOS  - ") + QString::fromUtf8(rateLabel.data(), qsizetype(rateLabel.size())) +
           QStringLiteral("% ICMS");
}
