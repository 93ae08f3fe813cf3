// UndoButton: the window's "Desfazer última atualização", beside the update
// button. Enabled only when the pharmacy database is connected, no run is in
// progress and a run of this database and branch can be taken back; a click
// asks first ("Sim"/"Não", naming the run's date and time, edition and
// products) and then takes it back (undo/UndoRun.h), holding the other
// controls meanwhile, and shows how it ended in a box.
#pragma once

#include <QPushButton>

#include <vector>

class Session;

class UndoButton : public QPushButton {
    Q_OBJECT

public:
    static const QString kText;

    UndoButton(Session* session, QWidget* parent = nullptr);

    // Controls that stay disabled while an undo runs.
    void holdWhileRunning(std::vector<QWidget*> controls) { held_ = std::move(controls); }

    // Enabled or not, as things stand now.
    void refresh();

signals:
    // An undo ran, however it ended: the log has its line.
    void ended();

private:
    void takeBack();

    Session* session_;
    std::vector<QWidget*> held_;
    bool running_ = false;
};
