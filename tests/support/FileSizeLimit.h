// A full disk without root: a child process whose files cannot grow beyond a
// given size (RLIMIT_FSIZE, with SIGXFSZ ignored), so that a write past it
// fails with "File too large" as one on a full disk fails with "No space
// left on device", and only in that child.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace testsupport {

// Runs `fn` in a child process under the limit and answers what it returned
// (passed back through a pipe, which the limit does not touch), or a text
// starting with "<child" when the child did not end normally.
std::string underFileSizeLimit(std::size_t bytes, const std::function<std::string()>& fn);

}  // namespace testsupport
