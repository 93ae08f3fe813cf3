// Finding the journal to take back.
#include "undo/JournalIndex.h"

#include <QDir>
#include <QFile>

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

std::vector<JournalFile> JournalIndex::journalsOf(const QString& folder, const QString& pharmacyHost,
                                                  const QString& pharmacyDatabase, std::int32_t branchCode)
{
    std::vector<JournalFile> found;
    if (folder.isEmpty())
        return found;
    // Named by their start: oldest first by name.
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("atualizacao-*") + kExtension}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        QFile file(folder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const auto header = format::readHeader(file.read(4096));
        if (header && header->branchCode == branchCode && header->pharmacyHost == pharmacyHost &&
            header->pharmacyDatabase == pharmacyDatabase)
            found.push_back(JournalFile{file.fileName(), *header});
    }
    return found;
}

std::optional<JournalFile> JournalIndex::newestToTakeBack(const QString& folder, const QString& pharmacyHost,
                                                          const QString& pharmacyDatabase, std::int32_t branchCode)
{
    std::vector<JournalFile> journals = journalsOf(folder, pharmacyHost, pharmacyDatabase, branchCode);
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
