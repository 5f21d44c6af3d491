#include "ui/window/status_panes.h"

#include <QLabel>

StatusPanes::StatusPanes(QWidget* parent) : QStatusBar(parent)
{
    setSizeGripEnabled(false); // the window has a fixed size
    // A label's accessible name would replace its text on the accessibility bus: a
    // screen reader reads the pane's text, and its role as the description.
    static const char* const roles[] = {"prompt", "clock", "port settings", "message"};
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(this);
        label->setAccessibleDescription(QString::fromLatin1(roles[i]));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setTextFormat(Qt::PlainText);
        if (i < 3) {
            label->setFixedWidth(paneWidths[std::size_t(i)]);
            addWidget(label);
        } else {
            label->setMinimumWidth(paneWidths[3]);
            addWidget(label, 1); // takes the remaining width
        }
        panes_[std::size_t(i)] = label;
    }
}

void StatusPanes::setPaneText(int pane, const QString& text)
{
    if (pane >= 0 && pane < 4)
        panes_[std::size_t(pane)]->setText(text); // repaints just that pane
}

QString StatusPanes::paneText(int pane) const
{
    return pane >= 0 && pane < 4 ? panes_[std::size_t(pane)]->text() : QString();
}
