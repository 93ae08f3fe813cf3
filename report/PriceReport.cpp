// The price-change report: its lines, their order and the file.
#include "report/PriceReport.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QFile>
#include <QSaveFile>

#include "report/FileWrite.h"
#include "report/RunSummary.h"

namespace report {

// The next code point of UTF-8 text, folded for sorting: upper case, Latin
// letters without their accents. A byte that starts no valid sequence stands
// for itself.
char32_t PriceReport::nextFolded(std::string_view text, std::size_t& at)
{
    // The cast to unsigned matters because plain char may be signed; a lead byte such as 0xC3
    // would then be negative and fail every range test below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    char32_t c = byte(at);
    std::size_t length = 1;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms. The length is
    // checked before the next byte is read, so a sequence cut off at the end of the text is not
    // read past it.
    if (c >= 0xC2 && c < 0xE0 && at + 1 < text.size() && (byte(at + 1) & 0xC0) == 0x80) {
        // For "Á", bytes C3 81, this gives (0x03 << 6) | 0x01 = 0xC1, which the table below folds
        // to 'A'.
        c = ((c & 0x1F) << 6) | (byte(at + 1) & 0x3F);
        length = 2;
    } else if (c >= 0xE0 && c < 0xF0 && at + 2 < text.size() && (byte(at + 1) & 0xC0) == 0x80 &&
               (byte(at + 2) & 0xC0) == 0x80) {
        c = ((c & 0x0F) << 12) | ((byte(at + 1) & 0x3F) << 6) | (byte(at + 2) & 0x3F);
        length = 3;
    }
    // Moves by at least one byte whatever the input, so a caller's loop ends on malformed text
    // too.
    at += length;
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 'A';
    // U+00C0 to U+00FF; '*' keeps the character.
    static const char latin1[] = "AAAAAAACEEEEIIIIDNOOOOO*OUUUUY*SAAAAAAACEEEEIIIIDNOOOOO*OUUUUY*Y";
    if (c >= 0xC0 && c <= 0xFF && latin1[c - 0xC0] != '*')
        return static_cast<char32_t>(latin1[c - 0xC0]);
    return c;
}

namespace {

// Text from the price server could start a spreadsheet formula ("=", "+",
// "-", "@"): such a field is opened as text.
std::string asText(std::string_view value)
{
    std::string text(value);
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos)
        text.insert(text.begin(), '\'');
    return text;
}

std::string amount(std::int64_t tenThousandths) { return brazilianAmount(tenThousandths); }

bool changed(PriceChange change) { return change == PriceChange::Raised || change == PriceChange::Lowered; }

// What the products are sorted by, taken once per product.
struct SortKey {
    // Both views point into the journal's own text blocks, so the keys are good only while the
    // journal is neither fed nor cleared.
    std::string_view classCode;
    std::string_view description;
    std::int32_t code = 0;
    std::uint32_t index = 0;
    bool changed = false;
};

}  // namespace

const PriceReport::Line& PriceReport::header()
{
    // The titles stand in the order of the Column enum, through which forEachLine fills the
    // fields; a column moved in one place must move in the other.
    static const Line names = {"Código",         "Código de barras",        "Descrição",
                               "Classe",         "Venda anterior",          "Venda nova",
                               "Venda unitária anterior", "Venda unitária nova", "Custo anterior",
                               "Custo novo",     "Variação da venda (%)",   "Situação"};
    return names;
}

int PriceReport::compareNames(std::string_view a, std::string_view b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    // The two positions advance separately, since the same letter may take one byte in one name
    // and two in the other.
    while (i < a.size() && j < b.size()) {
        const char32_t x = nextFolded(a, i);
        const char32_t y = nextFolded(b, j);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // At most one name has text left here, and the shorter one sorts first: "AGUA" before "AGUA
    // OXIGENADA".
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    // Names equal once folded are told apart by their bytes, so "ACIDO" comes before "ÁCIDO" and
    // zero means identical text. This keeps the order independent of the order of input.
    const int raw = a.compare(b);
    return raw < 0 ? -1 : (raw > 0 ? 1 : 0);
}

std::optional<std::int64_t> PriceReport::changeHundredths(const RunJournal::Product& product)
{
    // Without a price before, or with a price of zero, there is nothing to divide by.
    if (!product.before || product.before->packSale == 0)
        return std::nullopt;
    const long double before = product.before->packSale;
    const long double after = product.after.packSale;
    // Hundredths of a per cent, halves away from zero; a change beyond a
    // trillion per cent is not worth its digits.
    const long double hundredths = std::round((after - before) / before * 10000.0L);
    // The bound also keeps the result within 64 bits when changePercent multiplies it by 100: 1e18
    // is still below the limit of about 9.2e18.
    if (std::fabs(hundredths) > 1e16L)
        return std::nullopt;
    return static_cast<std::int64_t>(hundredths);
}

std::string PriceReport::changePercent(const RunJournal::Product& product)
{
    const auto hundredths = changeHundredths(product);
    // Hundredths times 100 are ten-thousandths, the unit amount takes. A pack going from 100000 to
    // 112500 gives 1250 hundredths, then 125000, shown as "12,50".
    return hundredths ? amount(*hundredths * 100) : std::string();
}

std::vector<std::uint32_t> PriceReport::productOrder(const RunJournal& journal)
{
    const std::size_t products = journal.productCount();
    std::vector<SortKey> keys(products);
    for (std::size_t i = 0; i < products; ++i) {
        const RunJournal::Product p = journal.product(i);
        // A product with its first price at the branch does not count as changed here, so it sorts
        // into the second group with the unchanged ones.
        keys[i] = {p.classCode, p.description, p.code, static_cast<std::uint32_t>(i), changed(p.change)};
    }
    std::sort(keys.begin(), keys.end(), [](const SortKey& x, const SortKey& y) {
        if (x.changed != y.changed)
            return x.changed;
        if (x.classCode != y.classCode)
            return x.classCode < y.classCode;
        if (const int byName = compareNames(x.description, y.description))
            return byName < 0;
        // The journal gives each product code once, so this last step leaves no ties and the
        // result does not depend on std::sort, which is not stable.
        return x.code < y.code;
    });
    std::vector<std::uint32_t> order(products);
    for (std::size_t i = 0; i < products; ++i)
        order[i] = keys[i].index;
    return order;
}

void PriceReport::forEachLine(const RunJournal& journal, const std::function<void(const Line&)>& line)
{
    // Indexed by the enum's value, so a new PriceChange needs a larger array and a place in the
    // list below. The texts are converted once here rather than for each product.
    std::array<std::string, 4> changes;
    for (const PriceChange c :
         {PriceChange::Raised, PriceChange::Lowered, PriceChange::Unchanged, PriceChange::FirstAtBranch})
        changes[static_cast<std::size_t>(c)] = changeText(c).toStdString();

    // One Line is reused for all calls: the callback gets a reference whose contents change with
    // the next line, and must copy what it wants to keep.
    Line f;
    for (const std::uint32_t index : productOrder(journal)) {
        const RunJournal::Product p = journal.product(index);
        f[ProductCode] = std::to_string(p.code);
        f[Barcode] = asText(p.barcode);
        f[Description] = asText(p.description);
        f[Class] = asText(p.classCode);
        f[PackSaleBefore] = p.before ? amount(p.before->packSale) : std::string();
        f[UnitSaleBefore] = p.before ? amount(p.before->unitSale) : std::string();
        f[PackCostBefore] = p.before ? amount(p.before->packCost) : std::string();
        f[PackSaleAfter] = amount(p.after.packSale);
        f[UnitSaleAfter] = amount(p.after.unitSale);
        f[PackCostAfter] = amount(p.after.packCost);
        // Amounts and percentages do not go through asText: a fall such as "-3,10" has to stay a
        // number, although it starts with a minus sign.
        f[SaleChangePercent] = changePercent(p);
        f[Outcome] = changes[static_cast<std::size_t>(p.change)];
        line(f);
    }
    for (std::size_t i = 0; i < journal.rowsNotWritten(); ++i) {
        const RunJournal::RowNotWritten r = journal.rowNotWritten(i);
        // Cleared first, or the prices and the code of the last product would show up in the rows
        // not written.
        f = Line{};
        f[Barcode] = asText(r.barcode);
        f[Description] = asText(r.description);
        f[Outcome] = outcomeText(r.outcome).toStdString();
        line(f);
    }
}

std::string PriceReport::csvLine(const Line& fields)
{
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i)
            out += ';';
        const std::string& field = fields[i];
        // Plain fields are copied as they are. Otherwise the field is wrapped in quotes and its
        // own quotes are doubled: a"b;c becomes "a""b;c".
        if (field.find_first_of(";\"\r\n") == std::string::npos) {
            out += field;
            continue;
        }
        out += '"';
        for (const char c : field) {
            if (c == '"')
                out += '"';
            out += c;
        }
        out += '"';
    }
    out += "\r\n";
    return out;
}

QString PriceReport::write(const RunJournal& journal, const QString& path)
{
    // Needed because the commit of a QSaveFile replaces a file that already has the name.
    if (QFile::exists(path))
        return QStringLiteral("o arquivo %1 já existe").arg(path);
    return writeFile(journal, path, QString());
}

QString PriceReport::writeAfterwards(const RunJournal& journal, const QString& path, const QString& lastLine)
{
    // Leaves out the check for an existing file on purpose; an earlier report stays in place until
    // the commit replaces it.
    return writeFile(journal, path, lastLine);
}

QString PriceReport::writeFile(const RunJournal& journal, const QString& path, const QString& lastLine)
{
    // Written under a temporary name in the same folder and renamed once
    // whole and on the disk: a full disk leaves nothing under the report's name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    QString problem;
    // Keeps the first error and skips the writes after it. forEachLine has no way to stop early,
    // so the walk still runs to its end.
    const auto put = [&](const std::string& bytes) {
        if (problem.isEmpty())
            problem = writeAll(file, bytes.data(), static_cast<qint64>(bytes.size()));
    };
    std::string chunk = "\xEF\xBB\xBF" + csvLine(header());
    forEachLine(journal, [&](const Line& fields) {
        chunk += csvLine(fields);
        // Lines are gathered into chunks of about 64 KiB because the file is opened unbuffered; a
        // write per line would mean a system call for each.
        if (chunk.size() >= 64 * 1024) {
            put(chunk);
            chunk.clear();
        }
    });
    if (!lastLine.isEmpty()) {
        Line fields;
        // The other fields stay empty, so this line has as many columns as the rest.
        fields[0] = lastLine.toStdString();
        chunk += csvLine(fields);
    }
    // Writes what the last full chunk left over; for an empty journal that is the byte-order mark
    // and the header.
    put(chunk);
    if (problem.isEmpty())
        problem = syncToDisk(file);
    if (!problem.isEmpty()) {
        // Drops the temporary file, so a report already at the path is left as it was.
        file.cancelWriting();
        return problem;
    }
    if (!file.commit())
        return file.errorString();
    return QString();
}

}  // namespace report
