// The main window's controls, found as a user finds them: by the names they
// carry. For the tests that build the window (they link the app).
#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include "window/Gauge.h"
#include "productclasses/ClassGrid.h"

namespace testsupport {

// The child of `parent` named `name`; a test cannot go on without it.
template <class Control>
Control* control(const QObject& parent, const char* name)
{
    auto* found = parent.findChild<Control*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no %s named %s", Control::staticMetaObject.className(), name);
    return found;
}

struct WindowControls {
    explicit WindowControls(const QWidget& window)
        : classGrid(control<productclasses::ClassGrid>(window, "classGrid")),
          startTimeLabel(control<QLabel>(window, "startTimeLabel")),
          endTimeLabel(control<QLabel>(window, "endTimeLabel")),
          spareTimeLabel(control<QLabel>(window, "spareTimeLabel")),
          gauge(control<Gauge>(window, "gauge")),
          progressBar(control<QProgressBar>(window, "progressBar")),
          updateButton(control<QPushButton>(window, "updateButton")),
          simulateButton(control<QPushButton>(window, "simulateButton")),
          barcodeLabel(control<QLabel>(window, "barcodeLabel")),
          countLabel(control<QLabel>(window, "countLabel")),
          gateLabel(control<QLabel>(window, "gateLabel"))
    {
    }

    productclasses::ClassGrid* classGrid;
    QLabel* startTimeLabel;
    QLabel* endTimeLabel;
    QLabel* spareTimeLabel;
    Gauge* gauge;
    QProgressBar* progressBar;
    QPushButton* updateButton;
    QPushButton* simulateButton;
    QLabel* barcodeLabel;
    QLabel* countLabel;
    QLabel* gateLabel;
};

}  // namespace testsupport
