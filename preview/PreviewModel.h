// The preview's table: a read-only model over the rows of a dry run, with
// its own columns (preview/PreviewColumns.h), its amounts in the
// report's Brazilian format ("5,50"), the change in per cent with its sign
// ("+10,00", "-10,00") and, for the products whose sale price would rise or
// fall, a colour of its own in the new sale price, the change and what
// happens. No widget per row: a view paints the rows it shows.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>

#include "preview/PreviewColumns.h"
#include "preview/PreviewRows.h"

namespace preview {

class PreviewModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit PreviewModel(PreviewRows rows, QObject* parent = nullptr);

    // Rising and falling prices, readable on the window's dark table.
    static const QColor kRaisedColour;
    static const QColor kLoweredColour;

    const PreviewRows& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The report's column names; the display splits the long ones in
    // lines, the tooltip and the accessible text keep them whole.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // A cell's text, as the view shows it.
    QString text(const PreviewRows::Row& row, int column) const;
    // What happens to the row, as the report's last column says it.
    static QString kindText(const PreviewRows::Row& row);

private:
    QVariant foreground(const PreviewRows::Row& row, int column) const;

    PreviewRows rows_;
};

}  // namespace preview
