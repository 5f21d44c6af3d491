#pragma once

// A two-pane container with a fixed split and a thin bar between the panes. Sizes
// come only from the owner's rule; the user cannot drag the bar.

#include <QWidget>

#include <functional>

class FixedSplitter : public QWidget {
    Q_OBJECT

public:
    static constexpr int barWidth = 4;

    // Given the container's extent along the split, returns the first pane's extent;
    // the second pane takes what remains after the bar.
    using FirstPaneRule = std::function<int(int extent)>;

    FixedSplitter(Qt::Orientation orientation, FirstPaneRule rule, QWidget* parent = nullptr);

    // Takes ownership of the two panes.
    void setPanes(QWidget* first, QWidget* second);
    QWidget* pane(int index) const { return index == 0 ? first_ : second_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutPanes();

    Qt::Orientation orientation_;
    FirstPaneRule rule_;
    QWidget* first_ = nullptr;
    QWidget* second_ = nullptr;
};
