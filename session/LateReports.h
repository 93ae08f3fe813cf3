// Reports of earlier runs written at the start of the next one: before the
// window is used, before `--update` walks and before an undo, the runs of
// this pharmacy database and branch that ended without their report get it
// (undo/LateReport.h). Each is said in the box, the summary and the log.
#pragma once

#include <vector>

#include <QString>

#include "undo/LateReport.h"

namespace data {
class Connections;
}
namespace update {
struct Context;
}

namespace LateReports {

// Writes the missing reports; nothing when there is none. The branch's run
// lock is taken for it unless the caller holds it (`lockHeld`); when
// another run holds it, nothing is done: that run may be the one whose
// journal is open, and the next start does it. A failure to read the
// pharmacy database leaves the journals as they are for the next start.
std::vector<undo::LateReport> complete(data::Connections& connections, const update::Context& context,
                                       const QString& folder, bool lockHeld = false);

// The reports' sentences, one paragraph each.
QString text(const std::vector<undo::LateReport>& reports);

}  // namespace LateReports
