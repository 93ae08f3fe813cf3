// The report of an undo ("desfazer-<yyyy-MM-dd-HHmmss>.csv"): the run
// report's columns and file format, where "anterior" is what the product
// held when the undo found it and "nova" what the undo left (what stood
// before the run, or the product as it was when it had changed since).
#pragma once

#include <string>
#include <vector>

#include <QString>

#include "data/ProductState.h"

namespace undo {

// What the undo did with a product.
enum class UndoOutcome {
    Restored,         // price row and supplier mark as before the run
    RowDeleted,       // the row the run inserted is gone; the mark as before
    AlreadyRestored,  // held what stood before the run already (an undo cut short)
    ChangedSince,     // changed after the run: left as it is
};

QString outcomeText(UndoOutcome outcome);

struct UndoLine {
    data::ProductState now;                            // as found, with its names
    std::optional<data::StoredPriceRow> left;         // the price row the undo left
    UndoOutcome outcome = UndoOutcome::Restored;
};

// Writes the lines to `path` (which must not exist), whole or not at all;
// empty on success, else why not.
QString writeUndoReport(const std::vector<UndoLine>& lines, const QString& path);

}  // namespace undo
