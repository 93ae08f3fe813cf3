// Encoding and decoding the undo journal with Qt's CBOR classes.
#include "undo/JournalFormat.h"

#include <unordered_map>

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QDate>

namespace undo {

bool ProductHeld::sameButMargin(const ProductHeld& other) const
{
    if (!(mark == other.mark) || priceRow.has_value() != other.priceRow.has_value())
        return false;
    return !priceRow || priceRow->sameButMargin(*other.priceRow);
}

namespace format {
namespace {

constexpr std::int64_t kTicksPerDay = 864000000;  // ten-thousandths of a second

template <class T, class Fn>
QCborValue orNull(const std::optional<T>& value, Fn&& fn)
{
    return value ? QCborValue(fn(*value)) : QCborValue(nullptr);
}

qint64 dayNumber(const firebird::Date& d) { return QDate(d.year, d.month, d.day).toJulianDay(); }

firebird::Date dateOf(qint64 julian)
{
    const QDate d = QDate::fromJulianDay(julian);
    return firebird::Date{d.year(), d.month(), d.day()};
}

qint64 ticks(const firebird::Timestamp& t)
{
    return dayNumber(t.date) * kTicksPerDay +
           ((t.time.hour * 60LL + t.time.minute) * 60 + t.time.second) * 10000 + t.time.fraction;
}

firebird::Timestamp timestampOf(qint64 value)
{
    const qint64 day = value / kTicksPerDay;
    qint64 rest = value % kTicksPerDay;
    firebird::Timestamp t;
    t.date = dateOf(day);
    t.time.fraction = static_cast<int>(rest % 10000);
    rest /= 10000;
    t.time.second = static_cast<int>(rest % 60);
    rest /= 60;
    t.time.minute = static_cast<int>(rest % 60);
    t.time.hour = static_cast<int>(rest / 60);
    return t;
}

QCborValue encodeHeld(const ProductHeld& held)
{
    QCborArray mark{orNull(held.mark.source, [](const std::string& s) { return QString::fromStdString(s); }),
                    orNull(held.mark.validFrom, dayNumber)};
    if (!held.priceRow)
        return QCborArray{QCborValue(nullptr), mark};
    const data::StoredPriceRow& r = *held.priceRow;
    QCborArray row;
    for (const auto& m : r.money)
        row.append(orNull(m, [](std::int64_t v) { return qint64(v); }));
    row.append(orNull(r.fraction, [](int v) { return qint64(v); }));
    row.append(orNull(r.changedAt, ticks));
    row.append(orNull(r.digest, [](const std::string& s) { return QString::fromStdString(s); }));
    return QCborArray{row, mark};
}

std::optional<ProductHeld> decodeHeld(const QCborValue& value)
{
    const QCborArray a = value.toArray();
    if (a.size() != 2 || !a.at(1).isArray())
        return std::nullopt;
    ProductHeld held;
    const QCborArray mark = a.at(1).toArray();
    if (mark.at(0).isString())
        held.mark.source = mark.at(0).toString().toStdString();
    if (mark.at(1).isInteger())
        held.mark.validFrom = dateOf(mark.at(1).toInteger());
    if (a.at(0).isNull())
        return held;
    const QCborArray row = a.at(0).toArray();
    constexpr qsizetype money = data::StoredPriceRow::MoneyCount;
    if (row.size() != money + 3)
        return std::nullopt;
    data::StoredPriceRow r;
    for (qsizetype c = 0; c < money; ++c)
        if (row.at(c).isInteger())
            r.money[static_cast<std::size_t>(c)] = row.at(c).toInteger();
    if (row.at(money).isInteger())
        r.fraction = static_cast<int>(row.at(money).toInteger());
    if (row.at(money + 1).isInteger())
        r.changedAt = timestampOf(row.at(money + 1).toInteger());
    if (row.at(money + 2).isString())
        r.digest = row.at(money + 2).toString().toStdString();
    held.priceRow = r;
    return held;
}

std::optional<JournalHeader> decodeHeader(const QCborValue& value)
{
    const QCborMap m = value.toMap();
    if (m.value(QStringLiteral("formato")).toString() != QLatin1String(kName))
        return std::nullopt;
    JournalHeader h;
    h.version = static_cast<int>(m.value(QStringLiteral("versao")).toInteger());
    if (h.version < 1 || h.version > kVersion)
        return std::nullopt;
    h.startedAt = QDateTime::fromString(m.value(QStringLiteral("inicio")).toString(), Qt::ISODate);
    h.edition = static_cast<int>(m.value(QStringLiteral("edicao")).toInteger());
    h.branchCode = static_cast<std::int32_t>(m.value(QStringLiteral("filial")).toInteger());
    h.branchCnpj = m.value(QStringLiteral("cnpj")).toString();
    h.pharmacyHost = m.value(QStringLiteral("host")).toString();
    h.pharmacyDatabase = m.value(QStringLiteral("banco")).toString();
    return h;
}

// Why a row was not written, as the file names it: names, not the enum's
// numbers, so that the enum may change.
struct OutcomeName {
    update::RowOutcome outcome;
    const char* name;
};
constexpr OutcomeName kOutcomeNames[] = {
    {update::RowOutcome::NotFound, "nao-encontrado"},
    {update::RowOutcome::FailsFractionTest, "fracao"},
    {update::RowOutcome::NoBarcode, "sem-codigo"},
    {update::RowOutcome::NoRateColumns, "sem-aliquota"},
    {update::RowOutcome::NoUnitQuantity, "sem-quantidade"},
    {update::RowOutcome::NoSalePrice, "sem-preco"},
    {update::RowOutcome::NegativeCost, "custo-negativo"},
    {update::RowOutcome::OutOfRange, "fora-da-faixa"},
    {update::RowOutcome::UnitPriceZero, "unitario-zero"},
    {update::RowOutcome::ClassNotTicked, "classe-nao-marcada"},
    {update::RowOutcome::NoPriceAnyBranch, "sem-preco-em-filial"},
};

QString outcomeName(update::RowOutcome outcome)
{
    for (const OutcomeName& n : kOutcomeNames)
        if (n.outcome == outcome)
            return QLatin1String(n.name);
    return QLatin1String(kOutcomeNames[0].name);
}

std::optional<update::RowOutcome> outcomeNamed(const QString& name)
{
    for (const OutcomeName& n : kOutcomeNames)
        if (name == QLatin1String(n.name))
            return n.outcome;
    return std::nullopt;
}

const QString kSaveKey = QStringLiteral("lote");
const QString kNotWrittenKey = QStringLiteral("fora");
const QString kClosingKey = QStringLiteral("relatorio");

}  // namespace

QByteArray header(const JournalHeader& h)
{
    QCborMap m;
    m.insert(QStringLiteral("formato"), QLatin1String(kName));
    m.insert(QStringLiteral("versao"), kVersion);
    m.insert(QStringLiteral("inicio"), h.startedAt.toString(Qt::ISODate));
    m.insert(QStringLiteral("edicao"), h.edition);
    m.insert(QStringLiteral("filial"), h.branchCode);
    m.insert(QStringLiteral("cnpj"), h.branchCnpj);
    m.insert(QStringLiteral("host"), h.pharmacyHost);
    m.insert(QStringLiteral("banco"), h.pharmacyDatabase);
    return m.toCborValue().toCbor();
}

QByteArray entry(const JournalEntry& e)
{
    return QCborValue(QCborArray{qint64(e.productCode), encodeHeld(e.before), encodeHeld(e.after),
                                 QString::fromStdString(e.barcode), QString::fromStdString(e.description),
                                 QString::fromStdString(e.classCode)})
        .toCbor();
}

QByteArray saveMark(int save)
{
    QCborMap m;
    m.insert(kSaveKey, save);
    return QCborValue(m).toCbor();
}

QByteArray rowNotWritten(const JournalRowNotWritten& row)
{
    QCborMap m;
    m.insert(kNotWrittenKey, QCborArray{QString::fromStdString(row.barcode), QString::fromStdString(row.description),
                                        outcomeName(row.outcome)});
    return QCborValue(m).toCbor();
}

QByteArray closing(const QString& reportName)
{
    QCborMap m;
    m.insert(kClosingKey, reportName);
    return QCborValue(m).toCbor();
}

// The item at `offset` of a CBOR sequence, and where the next starts;
// nothing when no whole item starts there.
std::optional<QCborValue> itemAt(const QByteArray& bytes, qsizetype& offset)
{
    if (offset >= bytes.size())
        return std::nullopt;
    // A view of the rest, not a copy: a journal holds thousands of items.
    const QByteArray rest = QByteArray::fromRawData(bytes.constData() + offset, bytes.size() - offset);
    QCborParserError error;
    QCborValue value = QCborValue::fromCbor(rest, &error);
    // Qt reads the first item and says where it ended (the items after it
    // are ignored, or said to be "garbage at the end").
    if ((error.error != QCborError::NoError && error.error != QCborError::GarbageAtEnd) || error.offset <= 0)
        return std::nullopt;
    offset += error.offset;
    return value;
}

std::optional<JournalHeader> readHeader(const QByteArray& bytes)
{
    qsizetype offset = 0;
    const auto first = itemAt(bytes, offset);
    if (!first)
        return std::nullopt;
    return decodeHeader(*first);
}

std::optional<Journal> read(const QByteArray& bytes, Reading reading)
{
    qsizetype offset = 0;
    const auto first = itemAt(bytes, offset);
    if (!first)
        return std::nullopt;
    const auto header = decodeHeader(*first);
    if (!header)
        return std::nullopt;
    Journal journal{*header, {}, {}, {}, 0, std::nullopt};
    std::unordered_map<std::int32_t, std::size_t> at;
    // A cut last item is no item: its commit never came. Neither is an item
    // that follows the closing one.
    while (!journal.report) {
        const auto item = itemAt(bytes, offset);
        if (!item)
            break;
        if (item->isMap()) {
            const QCborMap m = item->toMap();
            if (m.contains(kSaveKey)) {
                journal.saves = static_cast<int>(m.value(kSaveKey).toInteger());
            } else if (m.contains(kNotWrittenKey)) {
                if (reading != Reading::Writes)
                    continue;
                const QCborArray r = m.value(kNotWrittenKey).toArray();
                const auto outcome = outcomeNamed(r.at(2).toString());
                if (r.size() != 3 || !outcome)
                    break;
                journal.rowsNotWritten.push_back(JournalRowNotWritten{
                    r.at(0).toString().toStdString(), r.at(1).toString().toStdString(), *outcome});
            } else if (m.contains(kClosingKey)) {
                journal.report = m.value(kClosingKey).toString();
            } else {
                break;
            }
            continue;
        }
        const QCborArray a = item->toArray();
        if ((a.size() != 3 && a.size() != 6) || !a.at(0).isInteger())
            break;
        const auto before = decodeHeld(a.at(1));
        const auto after = decodeHeld(a.at(2));
        if (!before || !after)
            break;
        const auto code = static_cast<std::int32_t>(a.at(0).toInteger());
        if (reading == Reading::Products) {
            const auto [it, added] = at.emplace(code, journal.products.size());
            if (added)
                journal.products.push_back(JournalProduct{code, *before, {}});
            journal.products[it->second].afters.push_back(*after);
            continue;
        }
        JournalWrite w{JournalEntry{code, *before, *after, {}, {}, {}}, journal.saves};
        if (a.size() == 6) {
            w.entry.barcode = a.at(3).toString().toStdString();
            w.entry.description = a.at(4).toString().toStdString();
            w.entry.classCode = a.at(5).toString().toStdString();
        }
        journal.writes.push_back(std::move(w));
    }
    return journal;
}

}  // namespace format
}  // namespace undo
