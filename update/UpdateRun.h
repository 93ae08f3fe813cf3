// The update run, BitBtn1Click: reconnects the price list, reopens the class
// list, reads the newest edition, asks the download gate, then walks every
// price-list row, writes the prices of each product found, runs the closing
// statements, records the download and reports success. Everything runs on
// the window's thread; pending events are processed after every row.
//
// The run, its statements and the view must not outlive the databases and
// the context it is given.
#pragma once

#include <functional>
#include <string>

#include <QDateTime>
#include <QString>

#include "db/PriceList.h"
#include "db/ProductLookup.h"
#include "update/DownloadLog.h"
#include "update/PriceWriter.h"
#include "update/RegionalFormat.h"

namespace db {
class Databases;
}

namespace update {

struct Context;
class RunView;

class UpdateRun {
public:
    enum class State {
        Ready,     // before a click, or after a click refused or stopped by the gate
        Checking,  // from the click to the gate
        Running,   // the controls are disabled; the walk and what follows it
        Finished,  // success reported
        Failed,    // a failure from the walk on; what was committed stays
        Stopped,   // an error while starting the walk, or a stop asked for between rows
    };

    // The progress bar's maximum; the list is never counted beforehand.
    static constexpr int kProgressMaximum = 18192;

    UpdateRun(db::Databases& databases, Context& context, RunView& view);

    // The click handler. Errors before the walk (the price server
    // unreachable, the download log unreachable) are not caught here: they
    // reach the caller, which reports them as any other error. From the
    // first row on, every failure ends the run with its failure box.
    void BitBtn1Click();

    // Asks the walk to end after the product it is on: a product's price and
    // supplier mark are never separated. The run then skips the closing
    // statements and the download record, and returns in state Stopped.
    // Meant for the window's close while the run is active.
    void requestStop() { stopRequested_ = true; }
    bool stopRequested() const { return stopRequested_; }

    // True while BitBtn1Click has not returned: a close must wait for it.
    bool active() const { return active_; }
    State state() const { return state_; }
    int count() const { return count_; }

    // The current local date and time; tests put a fixed clock here.
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

    db::PriceList priceList;        // Qry_palvor, qrymaxpalvort
    db::ProductLookup lookup;       // Qry_precos
    PriceWriter writer;             // QRY_update
    DownloadLog downloadLog;        // qry_select, tab_DOWNLOADS

private:
    // Settings and context that make the run pointless or unsafe; the
    // warning to show, empty when the run may go on.
    QString refusal() const;
    bool passesGate();
    void startWalk();
    void walk();
    void writeRow();
    void advanceProgress();
    void finish();
    QString timeNow() const;

    db::Databases& databases_;
    Context& context_;
    RunView& view_;
    RegionalFormat format_;
    std::function<QDateTime()> clock_;

    State state_ = State::Ready;
    bool active_ = false;
    bool stopRequested_ = false;
    int count_ = 0;
    QString startTime_;   // Label2 as the run set it
    QString endTime_;     // Label3 as the run set it
};

}  // namespace update
