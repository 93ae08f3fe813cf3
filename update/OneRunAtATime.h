// One update run at a time per pharmacy database and branch: the run lock
// (data/RunLock.h) as an update run takes it, and the warning of a run
// refused because another holds it.
#pragma once

#include <memory>

#include <QString>

#include "data/RunLock.h"

namespace firebird {
class Connection;
}

namespace update {

// Takes the lock of `branch` on the database `pharmacy` reaches. Held: the
// lock, to keep for the whole run. Not held: nothing, and `warning` says who
// holds it and since when.
std::unique_ptr<data::RunLock> takeRunLock(const firebird::Connection& pharmacy, int branch, QString& warning);

// "Outra atualização desta filial está em andamento …".
QString anotherRunWarning(const data::RunLock::Holder& holder);

}  // namespace update
