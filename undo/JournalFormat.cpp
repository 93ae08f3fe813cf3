// Encoding and decoding the undo journal with Qt's CBOR classes.
#include "undo/JournalFormat.h"

#include "firebird/Charset.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <iterator>
#include <limits>
#include <unordered_map>

#include <QCborArray>
#include <QBuffer>
#include <QCborMap>
#include <QCborStreamWriter>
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

// A text as the journal keeps it, as QString makes it of UTF-8 (each bad
// byte a replacement character); plain US-ASCII, the most of them, is those
// same bytes and is written as it is, without the QString.
void writeText(QCborStreamWriter& w, const std::string& utf8)
{
    if (firebird::isAscii(utf8))
        w.appendTextString(utf8.data(), static_cast<qsizetype>(utf8.size()));
    else
        w.append(QString::fromStdString(utf8));
}

// What a product held: [price row or null, [source, valid from]], the price
// row [every money column, units, time of change, digest], each value null
// when the column is. Written straight into the stream: the tree of
// QCborValues it was once built as cost more than the write it records.
void writeHeld(QCborStreamWriter& w, const ProductHeld& held)
{
    w.startArray(2);
    if (!held.priceRow) {
        w.append(nullptr);
    } else {
        const data::StoredPriceRow& r = *held.priceRow;
        w.startArray(static_cast<quint64>(r.money.size() + 3));
        for (const auto& m : r.money)
            m ? w.append(qint64(*m)) : w.append(nullptr);
        r.fraction ? w.append(qint64(*r.fraction)) : w.append(nullptr);
        r.changedAt ? w.append(ticks(*r.changedAt)) : w.append(nullptr);
        if (r.digest)
            writeText(w, *r.digest);
        else
            w.append(nullptr);
        w.endArray();
    }
    w.startArray(2);
    if (held.mark.source)
        writeText(w, *held.mark.source);
    else
        w.append(nullptr);
    held.mark.validFrom ? w.append(dayNumber(*held.mark.validFrom)) : w.append(nullptr);
    w.endArray();
    w.endArray();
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

// An integer of the file; 0 for anything else (Qt's toInteger would convert
// a floating-point value, NaN included).
qint64 integer(const QCborValue& value) { return value.isInteger() ? value.toInteger() : 0; }

std::optional<JournalHeader> decodeHeader(const QCborValue& value)
{
    const QCborMap m = value.toMap();
    if (m.value(QStringLiteral("formato")).toString() != QLatin1String(kName))
        return std::nullopt;
    JournalHeader h;
    h.version = static_cast<int>(integer(m.value(QStringLiteral("versao"))));
    if (h.version < 1)
        return std::nullopt;
    h.startedAt = QDateTime::fromString(m.value(QStringLiteral("inicio")).toString(), Qt::ISODate);
    h.edition = static_cast<int>(integer(m.value(QStringLiteral("edicao"))));
    h.branchCode = static_cast<std::int32_t>(integer(m.value(QStringLiteral("filial"))));
    h.branchCnpj = m.value(QStringLiteral("cnpj")).toString();
    h.pharmacyHost = m.value(QStringLiteral("host")).toString();
    h.pharmacyDatabase = m.value(QStringLiteral("banco")).toString();
    h.runId = m.value(QStringLiteral("execucao")).toString();
    h.startedAtUtc = QDateTime::fromString(m.value(QStringLiteral("inicio-utc")).toString(), Qt::ISODateWithMs);
    if (!h.startedAtUtc.isValid())
        h.startedAtUtc = h.startedAt.toUTC();
    else
        h.startedAtUtc = h.startedAtUtc.toUTC();
    h.databaseFile = m.value(QStringLiteral("banco-arquivo")).toString();
    h.databaseCreated = m.value(QStringLiteral("banco-criado")).toString();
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
    const bool old = h.version == 1 || h.version == 2;
    QCborMap m;
    m.insert(QStringLiteral("formato"), QLatin1String(kName));
    m.insert(QStringLiteral("versao"), old ? h.version : kVersion);
    m.insert(QStringLiteral("inicio"), h.startedAt.toString(Qt::ISODate));
    if (!old) {
        m.insert(QStringLiteral("inicio-utc"), h.startedAt.toUTC().toString(Qt::ISODateWithMs));
        m.insert(QStringLiteral("execucao"), h.runId);
    }
    m.insert(QStringLiteral("edicao"), h.edition);
    m.insert(QStringLiteral("filial"), h.branchCode);
    m.insert(QStringLiteral("cnpj"), h.branchCnpj);
    m.insert(QStringLiteral("host"), h.pharmacyHost);
    m.insert(QStringLiteral("banco"), h.pharmacyDatabase);
    if (old)
        return m.toCborValue().toCbor();
    m.insert(QStringLiteral("banco-arquivo"), h.databaseFile);
    m.insert(QStringLiteral("banco-criado"), h.databaseCreated);
    const QByteArray bytes = m.toCborValue().toCbor();
    return bytes + seal(bytes, 0);
}

std::uint32_t crc32(const QByteArray& bytes)
{
    // Eight bytes a step, by eight tables (t[k][n]: byte n followed by k
    // zero bytes): a save of a second's rows is megabytes.
    static const auto t = [] {
        std::array<std::array<std::uint32_t, 256>, 8> tables{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            tables[0][n] = c;
        }
        for (std::uint32_t n = 0; n < 256; ++n)
            for (std::size_t k = 1; k < 8; ++k)
                tables[k][n] = tables[0][tables[k - 1][n] & 0xFF] ^ (tables[k - 1][n] >> 8);
        return tables;
    }();
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    std::size_t left = static_cast<std::size_t>(bytes.size());
    std::uint32_t c = 0xFFFFFFFFu;
    for (; left >= 8; left -= 8, p += 8) {
        const std::uint32_t low = c ^ (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                       std::uint32_t(p[3]) << 24);
        c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^ t[3][p[4]] ^
            t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    for (; left > 0; --left, ++p)
        c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

namespace {

// A seal is the CBOR array ["selo", items, length, crc], each number in four
// bytes whatever its size, so that it has one size and can be found without
// reading what comes before it.
constexpr char kSealStart[] = "\x84\x64selo";
constexpr int kSealStartSize = 6;

void putWord(QByteArray& into, std::uint32_t value)
{
    into += char(0x1a);
    for (int shift = 24; shift >= 0; shift -= 8)
        into += char((value >> shift) & 0xFF);
}

struct Seal {
    std::uint32_t items = 0;
    std::uint32_t length = 0;
    std::uint32_t crc = 0;
};

// The seal at `offset`, if one is there.
std::optional<Seal> sealAt(const QByteArray& bytes, qsizetype offset)
{
    if (offset < 0 || bytes.size() - offset < kSealSize ||
        std::memcmp(bytes.constData() + offset, kSealStart, kSealStartSize) != 0)
        return std::nullopt;
    std::uint32_t words[3] = {};
    for (int w = 0; w < 3; ++w) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.constData() + offset + kSealStartSize + 5 * w);
        if (p[0] != 0x1a)
            return std::nullopt;
        words[w] = (std::uint32_t(p[1]) << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 8) | p[4];
    }
    return Seal{words[0], words[1], words[2]};
}

// Whether a seal at `offset` closes the part that starts at `start` and
// holds `items` items.
bool sealMatches(const Seal& seal, const QByteArray& bytes, qsizetype start, qsizetype offset, int items)
{
    return seal.items == std::uint32_t(items) && seal.length == std::uint32_t(offset - start) &&
           seal.crc == crc32(QByteArray::fromRawData(bytes.constData() + start, offset - start));
}

// Whether a seal lies anywhere after `from` that matches the bytes before
// it, or that closes a part starting at `from` (whatever became of that
// part's bytes): then the part was written whole, and anything unreadable in
// it is damage, not a cut.
bool sealedFrom(const QByteArray& bytes, qsizetype from)
{
    const QByteArray start(kSealStart, kSealStartSize);
    for (qsizetype at = bytes.indexOf(start, from); at >= 0; at = bytes.indexOf(start, at + 1)) {
        const auto seal = sealAt(bytes, at);
        if (!seal || seal->length > std::uint32_t(at))
            continue;
        if (at - qsizetype(seal->length) == from ||
            seal->crc == crc32(QByteArray::fromRawData(bytes.constData() + at - seal->length, seal->length)))
            return true;
    }
    return false;
}

// The first bytes of a closing item ({"relatorio": …}).
const QByteArray kClosingStart = QByteArray("\xa1\x69relatorio", 11);
// What follows a header's first byte (a map's size): its first key and value.
const QByteArray kHeaderStart = QByteArray("\x67" "formato" "\x76" "precos-diario-desfazer");

// Whether `part` is the start, two bytes at least, of a closing item.
bool startsClosing(const QByteArray& part)
{
    const qsizetype n = std::min(part.size(), kClosingStart.size());
    return n >= 2 && part.left(n) == kClosingStart.left(n);
}

}  // namespace

QByteArray seal(const QByteArray& part, int items)
{
    QByteArray s(kSealStart, kSealStartSize);
    putWord(s, std::uint32_t(items));
    putWord(s, std::uint32_t(part.size()));
    putWord(s, crc32(part));
    return s;
}

bool looksLikeJournal(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return true;
    if ((static_cast<std::uint8_t>(bytes[0]) & 0xE0) != 0xA0)
        return false;
    const QByteArray rest = bytes.mid(1, kHeaderStart.size());
    return kHeaderStart.startsWith(rest);
}

QByteArray entry(const JournalEntry& e)
{
    QByteArray bytes;
    appendEntry(bytes, e);
    return bytes;
}

void appendEntry(QByteArray& into, const JournalEntry& e)
{
    // A writer made on the QByteArray itself would write from its start.
    QBuffer end(&into);
    end.open(QIODevice::Append);
    QCborStreamWriter w(&end);
    w.startArray(6);
    w.append(qint64(e.productCode));
    writeHeld(w, e.before);
    writeHeld(w, e.after);
    writeText(w, e.barcode);
    writeText(w, e.description);
    writeText(w, e.classCode);
    w.endArray();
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

namespace {

// The item at `offset` of a CBOR sequence, and where the next starts;
// nothing when no whole item starts there (`cut` then says whether the
// bytes ran out before the item's end).
std::optional<QCborValue> itemAt(const QByteArray& bytes, qsizetype& offset, bool* cut = nullptr)
{
    if (cut)
        *cut = offset >= bytes.size();
    if (offset >= bytes.size())
        return std::nullopt;
    // A view of the rest, not a copy: a journal holds thousands of items.
    const QByteArray rest = QByteArray::fromRawData(bytes.constData() + offset, bytes.size() - offset);
    QCborParserError error;
    QCborValue value = QCborValue::fromCbor(rest, &error);
    // Qt reads the first item and says where it ended (the items after it
    // are ignored, or said to be "garbage at the end").
    if ((error.error != QCborError::NoError && error.error != QCborError::GarbageAtEnd) || error.offset <= 0) {
        if (cut)
            *cut = error.error == QCborError::EndOfFile;
        return std::nullopt;
    }
    offset += error.offset;
    return value;
}

// A write entry read straight from the bytes, as this program writes it:
// [code, held, held] or [code, held, held, barcode, description, class],
// held as writeHeld writes it; lengths given, every value of the type its
// place takes or null where a null may stand, integers within 64 bits, texts
// of US-ASCII. Those are the most of a journal's items, and QCborValue's
// tree cost more to build than anything else in reading a journal back.
// Anything else (another item, another shape, a text with other characters,
// an item cut short) gives nothing and leaves `offset` alone: the item is
// then read the general way (itemAt, decodeItem), which decides what it is.
// What is read here is what that way reads of the same bytes.
class WriteReader {
public:
    WriteReader(const QByteArray& bytes, qsizetype offset)
        : p_(reinterpret_cast<const unsigned char*>(bytes.constData()) + offset),
          end_(reinterpret_cast<const unsigned char*>(bytes.constData()) + bytes.size()), start_(p_)
    {
    }

    std::optional<JournalEntry> entry()
    {
        const auto size = arrayHead();
        if (!size || (*size != 3 && *size != 6))
            return std::nullopt;
        const auto code = integer();
        if (!code)
            return std::nullopt;
        JournalEntry e;
        e.productCode = static_cast<std::int32_t>(*code);
        if (!held(e.before) || !held(e.after))
            return std::nullopt;
        if (*size == 6 && !(text(e.barcode) && text(e.description) && text(e.classCode)))
            return std::nullopt;
        return e;
    }
    qsizetype used() const { return p_ - start_; }

private:
    enum Major { Unsigned = 0, Negative = 1, Text = 3, Array = 4 };
    static constexpr unsigned char kNull = 0xF6;

    // The head of the next item when it is of `major` with a given length or
    // value; the argument.
    std::optional<std::uint64_t> head(int major)
    {
        if (p_ >= end_ || (*p_ >> 5) != major)
            return std::nullopt;
        const unsigned info = *p_ & 0x1F;
        if (info < 24) {
            ++p_;
            return info;
        }
        if (info > 27)
            return std::nullopt;
        const std::size_t n = std::size_t(1) << (info - 24);
        if (static_cast<std::size_t>(end_ - p_) < 1 + n)
            return std::nullopt;
        std::uint64_t value = 0;
        for (std::size_t i = 1; i <= n; ++i)
            value = value << 8 | p_[i];
        p_ += 1 + n;
        return value;
    }
    std::optional<std::uint64_t> arrayHead() { return head(Array); }
    bool null()
    {
        if (p_ < end_ && *p_ == kNull) {
            ++p_;
            return true;
        }
        return false;
    }
    std::optional<std::int64_t> integer()
    {
        if (p_ >= end_)
            return std::nullopt;
        const bool negative = (*p_ >> 5) == Negative;
        const auto value = head(negative ? Negative : Unsigned);
        if (!value || *value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return negative ? -1 - static_cast<std::int64_t>(*value) : static_cast<std::int64_t>(*value);
    }
    // An integer or a null (then `into` stays empty).
    template <typename T, typename Make>
    bool integerOrNull(std::optional<T>& into, Make make)
    {
        if (null())
            return true;
        const auto value = integer();
        if (!value)
            return false;
        into = make(*value);
        return true;
    }
    bool text(std::string& into)
    {
        const auto length = head(Text);
        if (!length || *length > static_cast<std::uint64_t>(end_ - p_))
            return false;
        const std::string_view text(reinterpret_cast<const char*>(p_), static_cast<std::size_t>(*length));
        if (!firebird::isAscii(text))
            return false;
        into.assign(text);
        p_ += *length;
        return true;
    }
    bool textOrNull(std::optional<std::string>& into)
    {
        if (null())
            return true;
        std::string value;
        if (!text(value))
            return false;
        into = std::move(value);
        return true;
    }
    bool held(ProductHeld& into)
    {
        if (arrayHead() != 2u)
            return false;
        if (!null()) {
            constexpr std::uint64_t money = data::StoredPriceRow::MoneyCount;
            if (arrayHead() != money + 3)
                return false;
            data::StoredPriceRow row;
            for (auto& m : row.money)
                if (!integerOrNull(m, [](std::int64_t v) { return v; }))
                    return false;
            if (!integerOrNull(row.fraction, [](std::int64_t v) { return static_cast<int>(v); }) ||
                !integerOrNull(row.changedAt, [](std::int64_t v) { return timestampOf(v); }) ||
                !textOrNull(row.digest))
                return false;
            into.priceRow = std::move(row);
        }
        return arrayHead() == 2u && textOrNull(into.mark.source) &&
               integerOrNull(into.mark.validFrom, [](std::int64_t v) { return dateOf(v); });
    }

    const unsigned char* p_;
    const unsigned char* end_;
    const unsigned char* start_;
};

// The item at `offset` when it is a write entry WriteReader reads, and where
// the next starts; else nothing and `offset` as it was.
std::optional<JournalEntry> writeAt(const QByteArray& bytes, qsizetype& offset)
{
    WriteReader reader(bytes, offset);
    auto entry = reader.entry();
    if (entry)
        offset += reader.used();
    return entry;
}

// One item decoded: what it is and what it holds.
struct Item {
    enum Kind { Save, NotWritten, Closing, Write, Unknown } kind = Unknown;
    int save = 0;
    JournalRowNotWritten row;
    QString report;
    JournalEntry entry;
};

Item decodeItem(const QCborValue& value)
{
    Item item;
    if (value.isMap()) {
        const QCborMap m = value.toMap();
        if (m.size() != 1)
            return item;
        if (m.contains(kSaveKey) && m.value(kSaveKey).isInteger()) {
            item.kind = Item::Save;
            item.save = static_cast<int>(m.value(kSaveKey).toInteger());
        } else if (m.contains(kNotWrittenKey)) {
            const QCborArray r = m.value(kNotWrittenKey).toArray();
            const auto outcome = outcomeNamed(r.at(2).toString());
            if (r.size() != 3 || !outcome)
                return item;
            item.kind = Item::NotWritten;
            item.row = JournalRowNotWritten{r.at(0).toString().toStdString(), r.at(1).toString().toStdString(),
                                            *outcome};
        } else if (m.contains(kClosingKey) && m.value(kClosingKey).isString()) {
            item.kind = Item::Closing;
            item.report = m.value(kClosingKey).toString();
        }
        return item;
    }
    const QCborArray a = value.toArray();
    if ((a.size() != 3 && a.size() != 6) || !a.at(0).isInteger())
        return item;
    const auto before = decodeHeld(a.at(1));
    const auto after = decodeHeld(a.at(2));
    if (!before || !after)
        return item;
    item.kind = Item::Write;
    item.entry = JournalEntry{static_cast<std::int32_t>(a.at(0).toInteger()), *before, *after, {}, {}, {}};
    if (a.size() == 6) {
        item.entry.barcode = a.at(3).toString().toStdString();
        item.entry.description = a.at(4).toString().toStdString();
        item.entry.classCode = a.at(5).toString().toStdString();
    }
    return item;
}

// Gathers what is read into the journal, by products or by writes.
class Gather {
public:
    Gather(Journal& journal, Reading reading) : journal_(journal), reading_(reading) {}

    void write(JournalEntry&& e)
    {
        if (reading_ == Reading::Products) {
            const auto [it, added] = at_.emplace(e.productCode, journal_.products.size());
            if (added)
                journal_.products.push_back(JournalProduct{e.productCode, std::move(e.before), {}, {}, {}, {}});
            JournalProduct& p = journal_.products[it->second];
            p.afters.push_back(std::move(e.after));
            if (p.barcode.empty() && !e.barcode.empty()) {
                p.barcode = std::move(e.barcode);
                p.description = std::move(e.description);
                p.classCode = std::move(e.classCode);
            }
            return;
        }
        journal_.writes.push_back(JournalWrite{std::move(e), journal_.saves});
    }
    void rowNotWritten(JournalRowNotWritten&& row)
    {
        if (reading_ == Reading::Writes)
            journal_.rowsNotWritten.push_back(std::move(row));
    }

private:
    Journal& journal_;
    Reading reading_;
    std::unordered_map<std::int32_t, std::size_t> at_;
};

QString where(qsizetype offset) { return QStringLiteral(" (perto do byte %1)").arg(offset); }

// Versions 1 and 2: items one after the other, no seals.
void readUnsealed(const QByteArray& bytes, qsizetype offset, Journal& journal, Reading reading)
{
    Gather gather(journal, reading);
    // A cut last item is no item: its commit never came. Neither is an item
    // that follows the closing one.
    while (!journal.report) {
        const qsizetype start = offset;
        journal.wholeSize = start;
        if (auto entry = writeAt(bytes, offset)) {
            gather.write(std::move(*entry));
            continue;
        }
        bool cut = false;
        const auto value = itemAt(bytes, offset, &cut);
        if (!value) {
            if (start >= bytes.size())
                return;
            if (!cut) {
                journal.damage = QStringLiteral("tem um trecho ilegível") + where(start);
            } else if (startsClosing(bytes.mid(start))) {
                journal.report = QString();
            }
            return;
        }
        Item item = decodeItem(*value);
        switch (item.kind) {
        case Item::Save:
            journal.saves = item.save;
            break;
        case Item::NotWritten:
            gather.rowNotWritten(std::move(item.row));
            break;
        case Item::Closing:
            journal.report = item.report;
            break;
        case Item::Write:
            gather.write(std::move(item.entry));
            break;
        case Item::Unknown:
            journal.damage = QStringLiteral("tem um item que não é de um registro") + where(start);
            return;
        }
    }
    journal.wholeSize = offset;
}

// Version 3: sealed parts.
void readSealed(const QByteArray& bytes, qsizetype offset, Journal& journal, Reading reading)
{
    const auto headerSeal = sealAt(bytes, offset);
    if (!headerSeal) {
        const QByteArray rest = bytes.mid(offset);
        if (!sealedFrom(bytes, 0) && rest.size() < kSealSize && QByteArray(kSealStart, kSealStartSize).startsWith(rest.left(kSealStartSize)))
            journal.damage = QStringLiteral("está cortado no cabeçalho");
        else
            journal.damage = QStringLiteral("tem o cabeçalho alterado ou danificado");
        return;
    }
    if (!sealMatches(*headerSeal, bytes, 0, offset, 0)) {
        journal.damage = QStringLiteral("tem o cabeçalho alterado ou danificado");
        return;
    }
    offset += kSealSize;
    journal.wholeSize = offset;
    Gather gather(journal, reading);
    while (offset < bytes.size()) {
        if (journal.report) {
            journal.damage = QStringLiteral("tem dados depois do seu fim") + where(offset);
            return;
        }
        const qsizetype start = offset;
        int items = 0;
        int save = 0;
        std::optional<QString> report;
        // A part holds a second's writes, thousands of entries of some
        // hundreds of bytes: a deque moves none of them as it grows.
        std::deque<JournalEntry> writes;
        std::vector<JournalRowNotWritten> rows;
        for (;;) {
            if (const auto seal = sealAt(bytes, offset)) {
                if (!sealMatches(*seal, bytes, start, offset, items)) {
                    journal.damage = QStringLiteral("foi alterado ou danificado: um trecho não confere com o seu "
                                                    "selo") + where(start);
                    return;
                }
                offset += kSealSize;
                break;
            }
            const qsizetype itemStart = offset;
            if (auto entry = writeAt(bytes, offset)) {
                if (save == 0) {
                    journal.damage = sealedFrom(bytes, start)
                                         ? QStringLiteral("foi alterado ou danificado: há um item fora do lugar") +
                                               where(itemStart)
                                         : QStringLiteral("foi alterado ou danificado") + where(itemStart);
                    return;
                }
                ++items;
                writes.push_back(std::move(*entry));
                continue;
            }
            const auto value = itemAt(bytes, offset);
            if (!value) {
                // The file ends inside this part. Sound only if nothing
                // sealed follows: a last part cut on its way to the disk.
                if (sealedFrom(bytes, start)) {
                    journal.damage = QStringLiteral("foi alterado ou danificado: um trecho não pode ser lido") +
                                     where(itemStart);
                    return;
                }
                if (startsClosing(bytes.mid(start)) || report) {
                    journal.report = report.value_or(QString());
                    // What the run left of its last rows is in its report.
                } else if (save > 0) {
                    journal.cutSave.assign(std::make_move_iterator(writes.begin()),
                                           std::make_move_iterator(writes.end()));
                }
                return;
            }
            Item item = decodeItem(*value);
            const bool first = items == 0;
            ++items;
            bool fits = false;
            switch (item.kind) {
            case Item::Save:
                fits = first && item.save == journal.saves + 1;
                save = item.save;
                break;
            case Item::NotWritten:
                fits = save > 0 || report;
                rows.push_back(std::move(item.row));
                break;
            case Item::Closing:
                fits = first;
                report = item.report;
                break;
            case Item::Write:
                fits = save > 0;
                writes.push_back(std::move(item.entry));
                break;
            case Item::Unknown:
                break;
            }
            if (!fits) {
                journal.damage = (item.kind == Item::Unknown || sealedFrom(bytes, start))
                                     ? QStringLiteral("foi alterado ou danificado: há um item fora do lugar") +
                                           where(itemStart)
                                     : QStringLiteral("foi alterado ou danificado") + where(itemStart);
                return;
            }
        }
        // A sealed part: its items count.
        if (save > 0)
            journal.saves = save;
        for (JournalEntry& e : writes)
            gather.write(std::move(e));
        for (JournalRowNotWritten& r : rows)
            gather.rowNotWritten(std::move(r));
        if (report)
            journal.report = report;
        if (items == 0) {
            journal.damage = QStringLiteral("foi alterado ou danificado: há um trecho vazio") + where(start);
            return;
        }
        journal.wholeSize = offset;
    }
}

}  // namespace

std::optional<JournalHeader> readHeader(const QByteArray& bytes)
{
    qsizetype offset = 0;
    const auto first = itemAt(bytes, offset);
    if (!first)
        return std::nullopt;
    const auto h = decodeHeader(*first);
    if (!h || h->version > kVersion)
        return std::nullopt;
    return h;
}

std::optional<Journal> read(const QByteArray& bytes, Reading reading)
{
    if (!looksLikeJournal(bytes))
        return std::nullopt;
    Journal journal;
    if (bytes.isEmpty()) {
        journal.damage = QStringLiteral("está vazio");
        return journal;
    }
    qsizetype offset = 0;
    bool cut = false;
    const auto first = itemAt(bytes, offset, &cut);
    if (!first) {
        journal.damage = cut ? QStringLiteral("está cortado no cabeçalho")
                             : QStringLiteral("tem o cabeçalho alterado ou danificado");
        return journal;
    }
    const auto header = decodeHeader(*first);
    if (!header) {
        journal.damage = QStringLiteral("tem o cabeçalho alterado ou danificado");
        return journal;
    }
    journal.header = *header;
    if (header->version > kVersion) {
        journal.damage = QStringLiteral("foi gravado por uma versão mais nova do programa (formato %1)")
                             .arg(header->version);
        return journal;
    }
    if (header->version < 3)
        readUnsealed(bytes, offset, journal, reading);
    else
        readSealed(bytes, offset, journal, reading);
    if (!journal.damage.isEmpty()) {
        journal.products.clear();
        journal.writes.clear();
        journal.rowsNotWritten.clear();
        journal.cutSave.clear();
    }
    return journal;
}

}  // namespace format
}  // namespace undo
