// Finding the journal to take back.
#include "undo/JournalIndex.h"

#include <algorithm>

#include <QDir>
#include <QFile>

#include "update/Context.h"

namespace undo {
namespace {

const QString kExtension = QStringLiteral(".diario");
const QString kTakenBack = QStringLiteral(".desfeito");

}  // namespace

QString JournalIndex::pathFor(const QString& folder, const QDateTime& startedAt)
{
    return folder + QStringLiteral("/atualizacao-") + startedAt.toString(QStringLiteral("yyyy-MM-dd-HHmmss")) +
           kExtension;
}

PharmacyKey PharmacyKey::of(firebird::Transaction& pharmacy, const update::Context& context)
{
    PharmacyKey key;
    key.host = QString::fromStdString(context.pharmacyHost);
    key.database = QString::fromStdString(context.pharmacyDatabase);
    key.identity = data::readDatabaseIdentity(pharmacy);
    key.branchCode = context.branchCode;
    key.cnpj = QString::fromStdString(context.branchCnpj);
    return key;
}

bool PharmacyKey::names(const JournalHeader& header) const
{
    if (header.branchCode != branchCode)
        return false;
    if (header.version >= 3)
        return identity.sameAs(
            data::DatabaseIdentity{header.databaseFile.toStdString(), header.databaseCreated.toStdString()});
    return header.pharmacyHost == host && header.pharmacyDatabase == database;
}

QString refusal(const QString& path, const QString& what)
{
    return QStringLiteral("O registro para desfazer a atualização (") + QDir::toNativeSeparators(path) +
           QStringLiteral(") ") + what +
           QStringLiteral(". Ele não foi usado: nada foi restaurado, e ele e o relatório da atualização ficam como "
                          "estão.");
}

std::vector<JournalFile> JournalIndex::journalsOf(const QString& folder, const PharmacyKey& key)
{
    std::vector<JournalFile> found;
    std::vector<JournalFile> unknown;
    if (folder.isEmpty())
        return found;
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("atualizacao-*") + kExtension}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        QFile file(folder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray start = file.read(4096);
        if (!format::looksLikeJournal(start))
            continue;  // not a journal at all
        const auto header = format::readHeader(start);
        if (!header) {
            file.seek(0);
            const auto journal = format::read(file.readAll());
            const QString what = journal && !journal->damage.isEmpty()
                                     ? journal->damage
                                     : QStringLiteral("tem um cabeçalho que não pode ser lido");
            unknown.push_back(JournalFile{
                file.fileName(), {},
                refusal(file.fileName(), what + QStringLiteral(", e não se sabe de que atualização ele é")) +
                    QStringLiteral(" Se ele não for desta farmácia, ou se a atualização dele não gravou nada, "
                                   "tire-o desta pasta; senão, recupere-o inteiro de uma cópia.")});
            continue;
        }
        if (!key.names(*header))
            continue;
        JournalFile journal{file.fileName(), *header, {}};
        if (!header->branchCnpj.isEmpty() && !key.cnpj.isEmpty() && header->branchCnpj != key.cnpj)
            journal.problem =
                refusal(journal.path, QStringLiteral("é da filial %1 de CNPJ %2, mas a filial %1 deste banco tem o "
                                                     "CNPJ %3")
                                          .arg(header->branchCode)
                                          .arg(header->branchCnpj, key.cnpj)) +
                QStringLiteral(" Confira se ele foi copiado de outra loja para esta pasta.");
        found.push_back(std::move(journal));
    }
    // By their start in UTC; two that started together by name.
    std::stable_sort(found.begin(), found.end(), [](const JournalFile& a, const JournalFile& b) {
        return a.header.startedAtUtc < b.header.startedAtUtc;
    });
    for (JournalFile& j : unknown)
        found.push_back(std::move(j));
    return found;
}

std::optional<JournalFile> JournalIndex::newestToTakeBack(const QString& folder, const PharmacyKey& key)
{
    std::vector<JournalFile> journals = journalsOf(folder, key);
    if (journals.empty())
        return std::nullopt;
    return std::move(journals.back());
}

QString JournalIndex::takenBackPath(const QString& path)
{
    QString base = path;
    if (base.endsWith(kExtension))
        base.chop(kExtension.size());
    return base + kTakenBack;
}

QString JournalIndex::markTakenBack(const QString& path)
{
    QFile file(path);
    if (!file.rename(takenBackPath(path)))
        return file.errorString();
    return QString();
}

QString JournalIndex::reportPathFor(const QString& path)
{
    QString stem = path;
    if (stem.endsWith(kExtension))
        stem.chop(kExtension.size());
    return stem + QStringLiteral(".csv");
}

}  // namespace undo
