// The run's summary and outcome texts.
#include "report/RunSummary.h"

#include <cstdio>

#include <QStringList>

namespace report {

namespace {

// "1 código de barras não encontrado" / "2 códigos de barras não encontrados".
QString counted(long long n, const char* one, const char* many)
{
    // Exactly 1 takes the singular; 0 and every other number take the plural, so 0 reads "0 linhas
    // ignoradas".
    return brazilianInteger(n) + QLatin1Char(' ') + QString::fromUtf8(n == 1 ? one : many);
}

// Passed over: why the row's values cannot become a price.
const char* passedOverReason(update::RowOutcome outcome)
{
    // With no default label, a compiler that warns about switches can point at a new enumerator
    // nobody has given a text.
    switch (outcome) {
    case update::RowOutcome::NoBarcode: return "sem código de barras";
    case update::RowOutcome::NoRateColumns: return "sem colunas de preço para o tipo de preço da filial";
    case update::RowOutcome::NoUnitQuantity: return "sem quantidade de unidades na embalagem";
    case update::RowOutcome::NoSalePrice: return "sem preço de venda";
    case update::RowOutcome::NegativeCost: return "com custo negativo";
    case update::RowOutcome::OutOfRange: return "com valores fora dos limites das colunas de preço";
    case update::RowOutcome::UnitPriceZero: return "com preço unitário de 0,00";
    // These five have complete texts in outcomeText, so they leave the switch and yield the empty
    // string.
    case update::RowOutcome::Written:
    case update::RowOutcome::NotFound:
    case update::RowOutcome::ClassNotTicked:
    case update::RowOutcome::NoPriceAnyBranch:
    case update::RowOutcome::FailsFractionTest: break;
    }
    return "";
}

int countOf(const RunJournal::Counts& counts, update::RowOutcome outcome)
{
    // A lookup by find leaves the const map untouched; an outcome that never occurred has no entry
    // and counts as 0.
    const auto it = counts.notWritten.find(outcome);
    return it == counts.notWritten.end() ? 0 : it->second;
}

}  // namespace

QString brazilianInteger(long long value)
{
    // Unsigned, so that the most negative value has a magnitude too.
    const bool negative = value < 0;
    // Subtracting from 0ULL wraps by definition, where negating the signed value would overflow at
    // its minimum: -1234 gives 1234.
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value)
                                            : static_cast<unsigned long long>(value);
    QString digits = QString::number(magnitude);
    // Dots go in from the right, so an insertion shifts only digits already grouped and the next
    // position stays right. "1234567" becomes "1234.567" at 4, then "1.234.567" at 1. Three digits
    // start at 0 and get no dot. The index is signed because it may drop below zero.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char('.'));
    // The sign joins after the grouping; counted as a digit, it would turn -123 into "-.123".
    return negative ? QLatin1Char('-') + digits : digits;
}

std::string brazilianAmount(std::int64_t tenThousandths)
{
    const bool negative = tenThousandths < 0;
    const unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(tenThousandths)
                                                  : static_cast<unsigned long long>(tenThousandths);
    // The remainder is the part after the comma, in ten-thousandths: 12345000 splits into 1234 and
    // 5000, 23333 into 2 and 3333.
    const unsigned long long fraction = magnitude % 10000;
    // Integers only: printf's decimal point would follow the C locale.
    char text[48];
    // A remainder divisible by 100 is whole cents, so two decimals lose nothing: 5000 prints as
    // "50". The zero padding matters: 10500 has remainder 500 and must read "1,05", not "1,5".
    // Otherwise all four decimals are printed, as in "2,3333". The longest 64-bit amount stays
    // well below the 48 bytes.
    if (fraction % 100 == 0)
        std::snprintf(text, sizeof text, "%s%llu,%02llu", negative ? "-" : "", magnitude / 10000, fraction / 100);
    else
        std::snprintf(text, sizeof text, "%s%llu,%04llu", negative ? "-" : "", magnitude / 10000, fraction);
    return text;
}

QString outcomeText(update::RowOutcome outcome)
{
    // The first five outcomes return a full text; the rest break out to the shared "ignorada: "
    // prefix and take their reason from passedOverReason. An outcome added to the second group
    // needs a reason there too, or the text ends after the prefix.
    switch (outcome) {
    case update::RowOutcome::Written: return QStringLiteral("atualizado");
    case update::RowOutcome::NotFound: return QStringLiteral("código de barras não encontrado");
    case update::RowOutcome::ClassNotTicked: return QStringLiteral("classe não marcada para receber preços");
    case update::RowOutcome::NoPriceAnyBranch: return QStringLiteral("sem preço em nenhuma filial");
    case update::RowOutcome::FailsFractionTest: return QStringLiteral("não passou no teste de fração");
    case update::RowOutcome::NoBarcode:
    case update::RowOutcome::NoRateColumns:
    case update::RowOutcome::NoUnitQuantity:
    case update::RowOutcome::NoSalePrice:
    case update::RowOutcome::NegativeCost:
    case update::RowOutcome::OutOfRange:
    case update::RowOutcome::UnitPriceZero: break;
    }
    return QStringLiteral("ignorada: ") + QString::fromUtf8(passedOverReason(outcome));
}

QString changeText(PriceChange change)
{
    switch (change) {
    case PriceChange::Raised: return QStringLiteral("aumentou");
    case PriceChange::Lowered: return QStringLiteral("baixou");
    case PriceChange::Unchanged: return QStringLiteral("sem alteração");
    case PriceChange::FirstAtBranch: return QStringLiteral("primeiro preço nesta filial");
    }
    // Reached only by a value outside the four enumerators; the result is then a null string.
    return QString();
}

QString summaryText(const RunJournal::Counts& counts, Mood mood)
{
    // The mood changes only the verb forms; phrases without a verb are shared by both moods.
    const bool done = mood == Mood::Done;
    QString written = done ? counted(counts.products, "produto atualizado", "produtos atualizados")
                           : counted(counts.products, "produto seria atualizado", "produtos seriam atualizados");
    // A product written from two rows counts once in products but twice in productsWritten, so the
    // row count is added only when the two differ.
    if (counts.productsWritten != counts.products)
        written += QStringLiteral(" (em ") + counted(counts.productsWritten, "linha da lista", "linhas da lista") +
                   QLatin1Char(')');
    // The price changes form one comma-separated list behind a colon; when all four counts are
    // zero, neither list nor colon appears.
    QStringList changes;
    if (counts.raised)
        changes << (done ? counted(counts.raised, "aumentou", "aumentaram")
                         : counted(counts.raised, "aumentaria", "aumentariam"));
    if (counts.lowered)
        changes << (done ? counted(counts.lowered, "baixou", "baixaram")
                         : counted(counts.lowered, "baixaria", "baixariam"));
    // This phrase and the next have no verb and no plural form, so they need neither the mood nor
    // counted().
    if (counts.unchanged)
        changes << brazilianInteger(counts.unchanged) + QStringLiteral(" sem alteração no preço de venda");
    if (counts.firstAtBranch)
        changes << brazilianInteger(counts.firstAtBranch) + QStringLiteral(" sem preço anterior nesta filial");
    if (!changes.isEmpty())
        written += QStringLiteral(": ") + changes.join(QStringLiteral(", "));

    // The products part is always there, so a run that wrote nothing still reads "0 produtos
    // atualizados." Semicolons separate the parts because commas are used inside them.
    QStringList parts{written};
    // Each of these conditions both fetches the count and tests it, so a zero leaves its part out.
    if (const int n = countOf(counts, update::RowOutcome::NotFound))
        parts << counted(n, "código de barras não encontrado", "códigos de barras não encontrados");
    if (const int n = countOf(counts, update::RowOutcome::ClassNotTicked))
        parts << counted(n, "produto de classe não marcada para receber preços",
                         "produtos de classe não marcada para receber preços");
    if (const int n = countOf(counts, update::RowOutcome::NoPriceAnyBranch))
        parts << counted(n, "produto sem preço em nenhuma filial", "produtos sem preço em nenhuma filial");
    if (const int n = countOf(counts, update::RowOutcome::FailsFractionTest))
        parts << counted(n, "não passou no teste de fração", "não passaram no teste de fração");

    // Rows passed over share one part: their total first, then each reason with its own count.
    int passedOverRows = 0;
    QStringList reasons;
    for (const auto& [outcome, n] : counts.notWritten) {
        // update::passedOver decides what belongs in this group. An outcome it accepts needs a
        // text in passedOverReason, or its entry shows a bare number.
        if (!update::passedOver(outcome) || n == 0)
            continue;
        passedOverRows += n;
        // Two rows without barcode and three with negative cost end as "5 linhas ignoradas: 2 sem
        // código de barras, 3 com custo negativo". The reasons follow the map's iteration order.
        reasons << brazilianInteger(n) + QLatin1Char(' ') + QString::fromUtf8(passedOverReason(outcome));
    }
    if (passedOverRows)
        parts << counted(passedOverRows, "linha ignorada", "linhas ignoradas") + QStringLiteral(": ") +
                     reasons.join(QStringLiteral(", "));
    return parts.join(QStringLiteral("; ")) + QLatin1Char('.');
}

}  // namespace report
