// What a run did, in words: the summary of the closing box and the log, and
// the text of each row's outcome in the report. Portuguese, with Brazilian
// number formats ("16.000", "12,50") whatever the user's regional settings.
#pragma once

#include <cstdint>
#include <string>

#include <QString>

#include "update/RowOutcome.h"
#include "report/RunJournal.h"

namespace report {

// "16.000", "-1.234": groups of three digits joined by dots.
QString brazilianInteger(long long value);

// An amount of ten-thousandths with a decimal comma and no group separator,
// as a spreadsheet reads it: "1234,50"; four decimals only when the cents do
// not hold it ("2,3333").
std::string brazilianAmount(std::int64_t tenThousandths);

// What became of a row that was not written, as the report's last column
// says it: "código de barras não encontrado", "ignorada: sem preço de venda".
QString outcomeText(update::RowOutcome outcome);

// What a product's write did to its sale price: "aumentou", "baixou", ...
QString changeText(PriceChange change);

// Whether the summary tells what a run did or what a dry run found it would do.
enum class Mood { Done, Simulated };

// "16.000 produtos atualizados: 9.512 aumentaram, 3.001 baixaram, 3.487 sem
// alteração no preço de venda; 3.900 códigos de barras não encontrados; …."
// Only the counts that are not zero are named, the products written always
// (each once); when a product was written more than once, the run's
// productsWritten follows them: "(em 5.980 linhas da lista)".
// Simulated: "16.000 produtos seriam atualizados: 9.512 aumentariam, …".
QString summaryText(const RunJournal::Counts& counts, Mood mood = Mood::Done);

}  // namespace report
