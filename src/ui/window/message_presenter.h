#pragma once

// How failures reach the user: a modal box with an OK button. Tests put a
// recorder in its place to read the texts without a blocking dialog.

#include <QString>

class QWidget;

class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    virtual void showMessage(QWidget* owner, const QString& text, const QString& caption) = 0;
};

class BoxMessagePresenter : public MessagePresenter {
public:
    void showMessage(QWidget* owner, const QString& text, const QString& caption) override;
};
