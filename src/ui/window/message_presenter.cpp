#include "ui/window/message_presenter.h"

#include <QMessageBox>

void BoxMessagePresenter::showMessage(QWidget* owner, const QString& text, const QString& caption)
{
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, owner);
    box.exec();
}
