#pragma once

// How failures reach the user: a modal box with an OK button and the icon of its
// kind. Tests put a recorder in its place to read the texts without a blocking
// dialog.

#include "core/export/export_host.h"

#include <QString>

class QWidget;

class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    virtual void showMessage(QWidget* owner, const QString& text, const QString& caption,
                             MessageKind kind) = 0;
};

class BoxMessagePresenter : public MessagePresenter {
public:
    void showMessage(QWidget* owner, const QString& text, const QString& caption,
                     MessageKind kind) override;
};
