// Writing the run's files so that a failure shows where it happens: a full
// disk or a file-size limit may let a buffered write pass and fail only when
// the file is flushed or closed, or when the data reaches the disk. The files
// are opened unbuffered, every write is checked, and the data is put on the
// disk before the file counts as written.
#pragma once

#include <QFileDevice>
#include <QString>

namespace report {

// Writes all `size` bytes to `file` (opened unbuffered); empty on success,
// else why not ("a gravação do arquivo falhou (No space left on device)").
QString writeAll(QFileDevice& file, const char* data, qint64 size);

// Puts what was written to `file` on the disk, where the system can; empty on
// success, else why not. A file that cannot be synced (a device) is no fault.
QString syncToDisk(QFileDevice& file);

}  // namespace report
