// InstallationCheck: precos --check, the technician's test of the settings.
// It reads precos.ini and the pharmacy system's settings file, connects to
// the three databases and says, for each, where it was looked for (server,
// port, file), whether the link is encrypted and which login was used (never
// its password); then the active branch, the newest edition of the price
// list and what the download gate would answer, with the download it found;
// that the download log has the table and columns the record uses; and the
// folder of the reports, the log and the undo journals (a folder, or one
// that can be made, that this user can write, on a disk with room).
//
// It reads no row of the price list beyond its editions, writes nothing to
// any database (the pharmacy is read in a read-only transaction), writes no
// file and logs nothing. Every problem is said in the words of the run that
// would meet it, naming the file and the key behind it; the check goes on
// past a problem wherever what follows does not need what failed.
#pragma once

#include <QString>
#include <QtGlobal>
#include <QStringList>

#include <optional>

namespace data {
class Connections;
}
namespace settings {
struct AppSettings;
}

class InstallationCheck {
public:
    enum ExitCode {
        AllWell = 0,        // an update would run (a download already recorded is said, and is no problem)
        ProblemsFound = 3,  // the same code as a run that meets the problem before its walk
    };

    // Runs the whole check; report() and problems() say what it found.
    int exec();

    // What was found, line by line, for standard output.
    const QStringList& report() const { return report_; }
    // Each problem in a sentence that names the file and the key.
    const QStringList& problems() const { return problems_; }

private:
    void checkPriceServer(data::Connections& connections);
    void checkPharmacy(data::Connections& connections);
    void checkBranchAndGate(data::Connections& connections);
    void checkDigest(const settings::AppSettings& settings);
    // The server's plans for the run's lookup and writes; a large table read
    // whole is warned of, with the statements that bring its indexes back.
    void checkPlans(data::Connections& connections);
    // DOWNLOADS and the columns the gate and the record use.
    void checkDownloadLogTable(data::Connections& connections);
    // The folder of the reports, the log and the undo journals: a folder,
    // or one that can be made, that this user can write, on a disk with room.
    void checkReportsFolder(const settings::AppSettings& settings);
    // What an update of a whole list of 100,000 products or more needs for its
    // report and journal, and then some.
    static constexpr qint64 kLeastFreeMegabytes = 100;
    void line(const QString& text) { report_ << text; }
    void problem(const QString& text);

    QStringList report_;
    QStringList problems_;
    bool priceListOpen_ = false;
    bool downloadLogOpen_ = false;
    bool pharmacyOpen_ = false;
    int edition_ = 0;
};
