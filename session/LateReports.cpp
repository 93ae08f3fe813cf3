// Writing the missing reports before a run.
#include "session/LateReports.h"

#include <QDateTime>

#include "data/Connections.h"
#include "data/RunLock.h"
#include "update/Context.h"
#include "update/OneRunAtATime.h"

namespace LateReports {

std::vector<undo::LateReport> complete(data::Connections& connections, const update::Context& context,
                                       const QString& folder, bool lockHeld)
{
    // Without a known branch or a connection there is no key to match journals against.
    if (!context.branchFound || !connections.pharmacy.connected())
        return {};
    try {
        // The same key selects the pending journals and goes along to the writing.
        const undo::PharmacyKey key = undo::PharmacyKey::of(connections.pharmacyTransaction, context);
        const QStringList journals = undo::LateReports::pending(folder, key);
        // Looking before locking means a start with nothing pending never takes the branch's lock.
        if (journals.isEmpty())
            return {};
        // Declared outside the if so that it lives until the reports are written; it stays null
        // when the caller holds the lock.
        std::unique_ptr<data::RunLock> lock;
        if (!lockHeld) {
            QString warning;
            lock = update::takeRunLock(connections.pharmacy, context.branchCode, warning);
            if (!lock)
                return {};
        }
        return undo::LateReports::write(connections.pharmacyTransaction, journals, folder,
                                        QDateTime::currentDateTime(), key);
    } catch (...) {
        // The link is lost: the run or the undo that follows says so.
        return {};
    }
}

QString text(const std::vector<undo::LateReport>& reports)
{
    // No reports give an empty text; a blank line separates several.
    QStringList paragraphs;
    for (const undo::LateReport& report : reports)
        paragraphs << report.text();
    return paragraphs.join(QStringLiteral("\n\n"));
}

}  // namespace LateReports
