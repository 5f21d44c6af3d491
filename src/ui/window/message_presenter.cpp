/*
 * Shows a message as a box over the owner's window and returns only once the user has closed it.
 */
#include "ui/window/message_presenter.h"

#include <QMessageBox>

void BoxMessagePresenter::showMessage(QWidget* owner, const QString& text, const QString& caption,
                                      MessageKind kind)
{
    const QMessageBox::Icon icon =
        kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::Information;
    QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
    box.exec();
}
