// The texts the program makes of what the show-time loading gives: the
// window's title from the price list's edition and its date, the update
// button's caption from the branch's ICMS rate. Texts are the system's own,
// blanks included.
#pragma once

#include <string>
#include <string_view>

#include <QString>

class QDate;

// "Preços -> Edição Nº: 123 Data: 15/01/2024": the edition as the list
// gives it, the date in the user's short format; nothing after "Data: "
// for a null date.
QString editionTitle(const std::string& edition, const QDate& validFrom);

// "ATUALIZAR PREÇOS  - 17.5% ICMS" for the rate label "17.5": the update as
// offered to the branch.
QString updateButtonCaption(std::string_view rateLabel);
