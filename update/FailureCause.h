// FailureCause: the plain cause of an update run's failure, said first under
// the failure box's heading (and after it on standard error) before the
// server's own message: a lock held by another user, the pharmacy database
// refusing a write (a trigger's exception, a read-only database, a
// constraint), the database whose link was lost.
#pragma once

#include <QString>

#include <exception>
#include <optional>

#include "update/UpdateRun.h"

namespace update {

// Empty when the message itself is plain already (a call given up names its
// database) or the failure is none of the database's.
// `product` is the product being written when it failed, if any.
QString plainCause(const std::exception& error, FailurePoint where, std::optional<int> product);

// The plain cause, then the server's message on the next line.
QString withPlainCause(const std::exception& error, FailurePoint where, std::optional<int> product);

}  // namespace update
