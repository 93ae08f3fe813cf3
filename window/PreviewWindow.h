// PreviewWindow: what a dry run found, shown when it ends. The summary as
// the closing box words it, whether an update now would pass the download
// gate, and the table of every product that would be written and every row
// that would not (preview::PreviewModel), sortable by any column and
// filtered by text, by what happens and by the size of the change. "Abrir
// relatório" opens the dry run's report in the desktop's program for it,
// "Atualizar agora" closes the window and asks for the update run, "Fechar"
// and Esc close it. The window only lays out and dispatches: the rows, their
// sort and their filters are the preview module's.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include "preview/PreviewRows.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace preview {
class PreviewFilter;
class PreviewModel;
}  // namespace preview

class PreviewWindow : public QDialog {
    Q_OBJECT

public:
    struct Content {
        preview::PreviewRows rows;
        QString summary;     // "16.000 produtos seriam atualizados: …"
        QString gate;        // "Uma atualização agora seria feita: …"
        QString reportPath;  // empty when the report could not be written
        QString reportNote;  // "Relatório: …", or why there is none
    };

    explicit PreviewWindow(Content content, QWidget* parent = nullptr);
    ~PreviewWindow() override;

    // The order of the outcome filter's choices (preview::PreviewFilter::Shown).
    static const QStringList kShownChoices;

    preview::PreviewModel& model() const { return *model_; }
    preview::PreviewFilter& filter() const { return *filter_; }

signals:
    // "Atualizar agora": the window has closed.
    void updateRequested();

private:
    QWidget* createFilters();
    QWidget* createButtons();
    void createTable();
    void sizeColumns();
    void filtersChanged();
    void openReport();
    void updateNow();
    void showCount();

    Content content_;
    preview::PreviewModel* model_ = nullptr;
    preview::PreviewFilter* filter_ = nullptr;
    QTableView* table_ = nullptr;
    QLineEdit* textFilter_ = nullptr;
    QComboBox* shownFilter_ = nullptr;
    QLineEdit* changeFilter_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QPushButton* openReportButton_ = nullptr;
    QPushButton* updateNowButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
};
