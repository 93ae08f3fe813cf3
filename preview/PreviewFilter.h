// The preview's sort and filters over a PreviewModel: sorted by any column
// by its value (amounts and the change as numbers, texts ignoring case and
// accents as the report orders names, what happens in the order of
// preview::Kind), and filtered by text, by what happens and by the size of
// the change. Rows that compare equal keep the order they were shown in
// (sorted by class after a sort by name, each class keeps its names in
// order); a sort by column -1 goes back to the report's order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QSortFilterProxyModel>

#include "preview/PreviewColumns.h"
#include "preview/PreviewRows.h"

namespace preview {

class PreviewModel;

class PreviewFilter : public QSortFilterProxyModel {
    Q_OBJECT

public:
    // Which rows the outcome filter lets through.
    enum class Shown { All, Raised, Lowered, Unchanged, FirstAtBranch, NotWritten };

    explicit PreviewFilter(PreviewModel* model, QObject* parent = nullptr);

    // Rows whose description, barcode, product code or class contains
    // `text`, ignoring case and accents ("acido" finds "ÁCIDO FÓLICO");
    // blanks around it do not count. Empty: every row.
    void setText(const QString& text);
    void setShown(Shown shown);
    // Rows whose sale price would change by more than `hundredths` of a per
    // cent either way (1000: above 10 %, up or down); rows without a change
    // in per cent (no price before, not written) are left out. None: every row.
    void setMinimumChange(std::optional<std::int64_t> hundredths);

    // A percentage as the user types it, Brazilian ("10", "7,5", "2,25",
    // "12,5 %"), in hundredths; none for an empty or unreadable text.
    static std::optional<std::int64_t> parsePercent(const QString& text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    bool textMatches(const PreviewRows::Row& row) const;
    bool kindMatches(const PreviewRows::Row& row) const;

    const PreviewModel* model_;
    std::u32string folded_;  // the text filter, folded
    Shown shown_ = Shown::All;
    std::optional<std::int64_t> minimumChange_;
};

}  // namespace preview
