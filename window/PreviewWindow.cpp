// PreviewWindow: layout and dispatch of the dry run's preview.
#include "window/PreviewWindow.h"

#include <algorithm>

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include "window/EnterButton.h"
#include "preview/PreviewFilter.h"
#include "preview/PreviewModel.h"
#include "report/PriceReport.h"
#include "report/RunSummary.h"

namespace {

using Column = preview::Column;

// Builds a font from a list of families tried in order, so the first one installed wins; the
// sans-serif hint steers the choice when none is. The size is in pixels, not points, so it does
// not follow the screen's font DPI.
QFont windowFont(int pixelSize, bool bold = false)
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// The label belongs to parent, which deletes it. The name becomes the object name, by which style
// sheets and findChild can reach the label.
QLabel* wrappedLabel(const QString& text, const char* name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The widest of `samples` in `metrics`, each line of a sample on its own.
int widest(const QFontMetrics& metrics, const QStringList& samples)
{
    // Starting at 0 means an empty list gives width 0, so fit then adds only its margin.
    int width = 0;
    for (const QString& sample : samples)
        for (const QString& line : sample.split(QLatin1Char('\n')))
            width = std::max(width, metrics.horizontalAdvance(line));
    return width;
}

}  // namespace

// filtersChanged casts a choice's position here straight to preview::PreviewFilter::Shown, so
// reordering or inserting an entry means changing that enum in step.
const QStringList PreviewWindow::kShownChoices = {
    QStringLiteral("Todas as linhas"), QStringLiteral("Aumentos"), QStringLiteral("Reduções"),
    QStringLiteral("Sem alteração"), QStringLiteral("Primeiro preço nesta filial"),
    QStringLiteral("Não atualizadas")};

// The order of the steps matters: createTable needs filter_, createFilters makes the count label
// that showCount writes to, and sizeColumns reads titles from model_ and sets widths on table_.
PreviewWindow::PreviewWindow(Content content, QWidget* parent) : QDialog(parent), content_(std::move(content))
{
    setObjectName(QStringLiteral("previewWindow"));
    setWindowTitle(QStringLiteral("Simulação da atualização de preços"));
    setFont(windowFont(12));
    // The rows are handed over to the model here; content_.rows counts as spent from now on, and
    // only the strings of content_ are still used.
    model_ = new preview::PreviewModel(std::move(content_.rows), this);
    filter_ = new preview::PreviewFilter(model_, this);

    auto* summary = wrappedLabel(content_.summary, "summaryLabel", this);
    summary->setFont(windowFont(13, true));
    auto* gate = wrappedLabel(content_.gate, "previewGateLabel", this);
    createTable();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary);
    layout->addWidget(gate);
    layout->addWidget(createFilters());
    // The stretch of 1 gives the table the extra height when the window grows.
    layout->addWidget(table_, 1);
    layout->addWidget(createButtons());
    sizeColumns();
    showCount();
}

// Nothing is deleted by hand: the model, the filter and the widgets are children of the window or
// of its boxes, and Qt deletes them with it.
PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::createTable()
{
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("previewTable"));
    table_->setAccessibleName(QStringLiteral("Produtos da simulação"));
    // The view sits on the filter, not on the model, so a row number in the table is a row of
    // filter_ and need not be the same row in model_.
    table_->setModel(filter_);
    table_->setAlternatingRowColors(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    // Tab then leaves the table for the next control instead of stepping through the cells.
    table_->setTabKeyNavigation(false);
    // Rows of one height: the view never asks the rows for their size.
    QHeaderView* rows = table_->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    rows->hide();
    // First in the report's order; a click on a title sorts by it, a third
    // click goes back to the report's order.
    QHeaderView* titles = table_->horizontalHeader();
    titles->setSortIndicatorClearable(true);
    titles->setSortIndicator(-1, Qt::AscendingOrder);
    titles->setHighlightSections(false);
    titles->setStretchLastSection(true);
    // Switching sorting on sorts at once by the header's current indicator. The indicator must
    // therefore already be -1 here, or the table would open sorted by a column.
    table_->setSortingEnabled(true);
}

QWidget* PreviewWindow::createFilters()
{
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 4, 0, 4);
    // The buddy ties the label to its control, and the accessible name is the same text without
    // the colon. The row fills in call order, so the calls below set the order from left to right.
    const auto labelFor = [box, row](const QString& text, QWidget* control) {
        auto* label = new QLabel(text + QLatin1Char(':'), box);
        label->setBuddy(control);
        control->setAccessibleName(text);
        row->addWidget(label);
        row->addWidget(control);
    };

    textFilter_ = new QLineEdit(box);
    textFilter_->setObjectName(QStringLiteral("textFilter"));
    textFilter_->setPlaceholderText(QStringLiteral("descrição, código de barras, código ou classe"));
    textFilter_->setClearButtonEnabled(true);
    // Wide enough to show the whole placeholder, with 40 pixels over for the frame and the clear
    // button.
    textFilter_->setMinimumWidth(QFontMetrics(textFilter_->font()).horizontalAdvance(textFilter_->placeholderText()) + 40);
    labelFor(QStringLiteral("Procurar"), textFilter_);
    row->addSpacing(12);

    shownFilter_ = new QComboBox(box);
    shownFilter_->setObjectName(QStringLiteral("shownFilter"));
    shownFilter_->addItems(kShownChoices);
    shownFilter_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    labelFor(QStringLiteral("Situação"), shownFilter_);
    row->addSpacing(12);

    changeFilter_ = new QLineEdit(box);
    changeFilter_->setObjectName(QStringLiteral("changeFilter"));
    changeFilter_->setPlaceholderText(QStringLiteral("ex.: 10"));
    changeFilter_->setFixedWidth(QFontMetrics(changeFilter_->font()).horizontalAdvance(QStringLiteral("9999,99 %")) + 16);
    labelFor(QStringLiteral("Variação acima de (%)"), changeFilter_);
    row->addStretch(1);

    countLabel_ = new QLabel(box);
    countLabel_->setObjectName(QStringLiteral("shownCountLabel"));
    row->addWidget(countLabel_);

    // Connected only once the three controls and the count label exist: adding the choices moves
    // the combo box from index -1 to 0, and filtersChanged would then run with changeFilter_ still
    // null.
    connect(textFilter_, &QLineEdit::textChanged, this, &PreviewWindow::filtersChanged);
    connect(changeFilter_, &QLineEdit::textChanged, this, &PreviewWindow::filtersChanged);
    connect(shownFilter_, &QComboBox::currentIndexChanged, this, &PreviewWindow::filtersChanged);
    return box;
}

QWidget* PreviewWindow::createButtons()
{
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 4, 0, 0);
    auto* note = new QLabel(content_.reportNote, box);
    note->setObjectName(QStringLiteral("reportNote"));
    note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(note, 1);
    const auto button = [box, row](const QString& text, const char* name) {
        // Return presses the focused button; in a filter it presses none:
        // the dialog gets no default button, and the update is never one
        // key away.
        auto* b = new EnterButton(text, box);
        b->setAccessibleName(text);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    openReportButton_ = button(QStringLiteral("Abrir relatório"), "openReportButton");
    // An empty path means there is no report to open, so the button stays grey.
    openReportButton_->setEnabled(!content_.reportPath.isEmpty());
    updateNowButton_ = button(QStringLiteral("Atualizar agora"), "updateNowButton");
    // The update reads the list again when it runs: what it writes is the
    // list as it is then, not these rows.
    const QString rereads = QStringLiteral("Atualizar agora: os preços são relidos ao atualizar.");
    updateNowButton_->setToolTip(rereads);
    updateNowButton_->setAccessibleDescription(rereads);
    // Replaces the text the label was made with: with a report note it shows two lines, the note
    // and then the warning; without one, the warning alone.
    note->setText(content_.reportNote.isEmpty() ? rereads : content_.reportNote + QLatin1Char('\n') + rereads);
    closeButton_ = button(QStringLiteral("Fechar"), "closeButton");
    connect(openReportButton_, &QPushButton::clicked, this, &PreviewWindow::openReport);
    connect(updateNowButton_, &QPushButton::clicked, this, &PreviewWindow::updateNow);
    connect(closeButton_, &QPushButton::clicked, this, &QDialog::reject);
    return box;
}

// Sets the starting widths of the columns, then derives the window's size from them. It runs last
// in the layout work because it needs the table with its model, and the titles come from that
// model.
void PreviewWindow::sizeColumns()
{
    // Measured in the fonts and margins the style sheet gives them.
    table_->ensurePolished();
    QHeaderView* titles = table_->horizontalHeader();
    titles->ensurePolished();
    const QFontMetrics cells(table_->font());
    const QFontMetrics titleFont(titles->font());
    // Each column as wide as the longer line of its title, with room for
    // the sort indicator, or its widest likely value; the description takes
    // what the screen leaves, the outcome the rest of the window.
    const auto fit = [&](int column, const QStringList& samples) {
        const QString title = model_->headerData(column, Qt::Horizontal).toString();
        // The larger of two needs wins: a title line of 80 pixels asks for 106, values of 49
        // pixels ask for 61, so the column gets 106.
        table_->setColumnWidth(column, std::max(widest(titleFont, {title}) + 26, widest(cells, samples) + 12));
    };
    fit(Column::ProductCode, {QStringLiteral("9999999")});
    fit(Column::Barcode, {QStringLiteral("7890000000000")});
    fit(Column::Class, {QStringLiteral("WWWWW")});
    for (const int column : {Column::PackSaleBefore, Column::PackSaleAfter, Column::UnitSaleBefore,
                             Column::UnitSaleAfter, Column::PackCostBefore, Column::PackCostAfter})
        fit(column, {QStringLiteral("99999,99")});
    fit(Column::SaleChangePercent, {QStringLiteral("+9999,99")});
    fit(Column::Outcome, {report::outcomeText(update::RowOutcome::NotFound)});

    // Sums what the description cannot have: the other columns, the vertical scroll bar, the
    // table's frame on both sides and 24 pixels more.
    int others = 0;
    for (int column = 0; column < Column::ColumnCount; ++column)
        if (column != Column::Description)
            others += table_->columnWidth(column);
    others += table_->verticalScrollBar()->sizeHint().width() + 2 * table_->frameWidth() + 2 * 12;
    // Stands in for the screen when Qt reports none.
    QRect room(0, 0, 1280, 800);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        room = screen->availableGeometry();
    // With an M of 10 pixels and others at 900, the window wants 1140. A screen 1280 wide allows
    // 1240, so it gets 1140 and the description 240. A screen 1024 wide allows 984, which leaves
    // 84, and the description is held at its minimum of 120.
    const int width = std::min(room.width() - 40, others + cells.horizontalAdvance(QLatin1Char('M')) * 24);
    table_->setColumnWidth(Column::Description, std::max(cells.horizontalAdvance(QLatin1Char('M')) * 12, width - others));
    resize(width, std::min(680, room.height() - 40));
}

// Any change in one control hands the state of all three to the filter again, so the filter never
// lags behind what the controls show. The count comes last because it reads the filtered rows.
void PreviewWindow::filtersChanged()
{
    filter_->setText(textFilter_->text());
    // The index is -1 when nothing is selected; it is raised to 0, the choice that shows all rows.
    filter_->setShown(static_cast<preview::PreviewFilter::Shown>(std::max(0, shownFilter_->currentIndex())));
    filter_->setMinimumChange(preview::PreviewFilter::parsePercent(changeFilter_->text()));
    showCount();
}

// Sets the rows that pass the filter against the rows of the whole model: 12 of 340 reads "12 de
// 340 linhas".
void PreviewWindow::showCount()
{
    countLabel_->setText(report::brazilianInteger(filter_->rowCount()) + QStringLiteral(" de ") +
                         report::brazilianInteger(model_->rowCount()) + QStringLiteral(" linhas"));
}

// Checks the path again although the button is disabled without one, so a call from elsewhere does
// not open an empty address.
void PreviewWindow::openReport()
{
    if (!content_.reportPath.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(content_.reportPath));
}

void PreviewWindow::updateNow()
{
    // Closing comes before the signal, so directly connected receivers find the preview already
    // hidden. If the window runs through exec(), they still run before exec() returns, since its
    // loop ends only after this click is handled.
    accept();
    emit updateRequested();
}
