// A journal read whole and checked before anything is made of it (taken
// back, or its report written afterwards): sound (sealed throughout, or cut
// only inside a last save whose commit the pharmacy database shows never
// came), of this pharmacy database, branch and CNPJ. A journal that fails is
// used for nothing: no product restored, no report rewritten, no renaming.
#pragma once

#include <optional>

#include <QString>

#include "undo/JournalFormat.h"
#include "undo/JournalIndex.h"

namespace firebird {
class Transaction;
}

namespace undo {

struct CheckedJournal {
    std::optional<format::Journal> journal;  // when sound
    QString problem;                         // else the refusal, naming the file
};

CheckedJournal readChecked(firebird::Transaction& pharmacy, const QString& path, const PharmacyKey& key,
                           format::Reading reading);

}  // namespace undo
