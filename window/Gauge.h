// Gauge: a horizontal percentage gauge, black fill on white inside a
// single-line border, with the whole percentage written in its centre.
#pragma once

#include <QWidget>

class Gauge : public QWidget {
    Q_OBJECT

public:
    explicit Gauge(QWidget* parent = nullptr);

    int minValue() const { return minValue_; }
    int maxValue() const { return maxValue_; }
    int progress() const { return progress_; }
    // (progress - min) * 100 / (max - min), fraction cut off; 0 for an
    // empty range.
    int percentDone() const;

    // The progress is always held inside the range; a new bound below the
    // minimum (or above the maximum) drags the other bound with it.
    void setMinValue(int value);
    void setMaxValue(int value);
    void setProgress(int value);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Applies new values and paints at once, but only when the percentage
    // shown changes: a long run sets the progress once per row.
    void change(int minValue, int maxValue, int progress);

    int minValue_ = 0;
    int maxValue_ = 100;
    int progress_ = 0;
};
