// Checking a journal before it is used.
#include "undo/JournalCheck.h"

#include <QFile>

#include "data/ProductState.h"
#include "undo/LateReport.h"

namespace undo {
namespace {

// Whether a product of a save cut short holds what that save wrote: then its
// commit happened, the save had been sealed, and the file was cut since.
bool cutSaveCommitted(firebird::Transaction& pharmacy, const format::Journal& journal)
{
    // Only a sealed journal (version 3) that ends inside a save has entries here; for any other
    // there is nothing to ask the database.
    if (journal.cutSave.empty())
        return false;
    std::vector<std::int32_t> codes;
    for (const JournalEntry& e : journal.cutSave)
        codes.push_back(e.productCode);
    data::ProductStateQuery query(pharmacy);
    const std::vector<data::ProductState> states = query.read(codes, journal.header.branchCode);
    // States and entries are paired by position, so this relies on the query giving one state per
    // code, in the order of the codes.
    for (std::size_t i = 0; i < states.size(); ++i) {
        const ProductHeld now{states[i].priceRow, states[i].mark};
        const JournalEntry& e = journal.cutSave[i];
        // Both tests are needed. With a price going from 1000 to 1200, finding 1200 shows the
        // commit and finding 1000 does not; an entry whose before and after are alike proves
        // nothing. A product changed since to a third value does not count either.
        if (e.after.sameButMargin(now) && !e.before.sameButMargin(now))
            return true;
    }
    return false;
}

}  // namespace

CheckedJournal readChecked(firebird::Transaction& pharmacy, const QString& path, const PharmacyKey& key,
                           format::Reading reading)
{
    CheckedJournal checked;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        checked.problem = refusal(path, QStringLiteral("não pôde ser lido (") + file.errorString() + QLatin1Char(')'));
        return checked;
    }
    // No value means that the first bytes are not a journal's. An empty file does give a journal,
    // with its damage set, and so is refused just below.
    auto journal = format::read(file.readAll(), reading);
    if (!journal) {
        checked.problem = refusal(path, QStringLiteral("não é um registro para desfazer"));
        return checked;
    }
    if (!journal->damage.isEmpty()) {
        checked.problem = refusal(path, journal->damage) +
                          QStringLiteral(" Ele não é usado em parte: recupere-o inteiro de uma cópia, se houver.");
        return checked;
    }
    const JournalHeader& h = journal->header;
    if (!key.names(h)) {
        checked.problem = refusal(path, h.version >= 3 ? QStringLiteral("é de outro banco de dados ou de outra filial")
                                                       : QStringLiteral("é de outro servidor, banco ou filial"));
        return checked;
    }
    // Compared only when both sides have a CNPJ. The first arg fills both %1 places, and the
    // two-argument one then fills %2 and %3.
    if (!h.branchCnpj.isEmpty() && !key.cnpj.isEmpty() && h.branchCnpj != key.cnpj) {
        checked.problem =
            refusal(path, QStringLiteral("é da filial %1 de CNPJ %2, mas a filial %1 deste banco tem o CNPJ %3")
                              .arg(h.branchCode)
                              .arg(h.branchCnpj, key.cnpj)) +
            QStringLiteral(" Confira se ele foi copiado de outra loja para esta pasta.");
        return checked;
    }
    // Comes after the key check because it looks products up by the branch code in the journal's
    // own header.
    if (cutSaveCommitted(pharmacy, *journal)) {
        checked.problem = refusal(path, QStringLiteral("está cortado: o lote em que ele termina, pela metade, foi "
                                                       "gravado no banco da farmácia, e o que vinha depois se "
                                                       "perdeu")) +
                          QStringLiteral(" Ele não é usado em parte: recupere-o inteiro de uma cópia, se houver.");
        return checked;
    }
    // Not closed, while its run's report is there: the run lost a commit's
    // answer, or the journal lost its end. A report with more rows than the
    // journal holds, its last save counted, tells the second.
    const QString reportPath = JournalIndex::reportPathFor(path);
    // A closing item cut short still sets report, to an empty name, so such a journal counts as
    // closed and skips this comparison.
    if (h.version >= 2 && !journal->report && QFile::exists(reportPath)) {
        // Reading by products merges the writes of a product and drops the rows not written, so
        // rows can only be counted from a reading by writes. The first readAll left the file at
        // its end, hence the seek.
        const auto writes = reading == format::Reading::Writes ? journal : [&] {
            file.seek(0);
            return format::read(file.readAll(), format::Reading::Writes);
        }();
        const qsizetype has = writes ? LateReports::reportRows(*writes) : -1;
        const qsizetype had = LateReports::reportRows(reportPath);
        // 120 rows against a report of 150 is refused; equal counts pass, as does a journal with
        // more. If the second reading fails, has is -1, below any real count.
        if (has < had) {
            checked.problem = refusal(path, QStringLiteral("está cortado: ele guarda %1 linhas do relatório, e o "
                                                           "relatório da atualização tem %2")
                                                .arg(has)
                                                .arg(had)) +
                              QStringLiteral(" Ele não é usado em parte: recupere-o inteiro de uma cópia, se houver.");
            return checked;
        }
    }
    // A journal accepted here may still hold a cutSave; its entries are in neither products nor
    // writes.
    checked.journal = std::move(journal);
    return checked;
}

}  // namespace undo
