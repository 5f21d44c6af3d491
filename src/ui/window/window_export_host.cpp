#include "ui/window/window_export_host.h"

#include "link/meter_session.h"
#include "ui/window/message_presenter.h"
#include "ui/window/status_panes.h"

#include <QFileDialog>

WindowExportHost::WindowExportHost(QWidget* window, StatusPanes& status, MeterSession& session,
                                   MessagePresenter& messages, FileChooser chooseFile)
    : window_(window), status_(status), session_(session), messages_(messages),
      chooseFile_(std::move(chooseFile))
{
}

QString WindowExportHost::chooseSaveFile(const QString& filter, Overwrite overwrite)
{
    if (chooseFile_)
        return chooseFile_(filter, overwrite);
    const QFileDialog::Options options =
        overwrite == Overwrite::Ask ? QFileDialog::Options() : QFileDialog::DontConfirmOverwrite;
    return QFileDialog::getSaveFileName(window_, QString(), QString(), filter, nullptr, options);
}

void WindowExportHost::setStatusText(const QString& text)
{
    status_.setPaneText(StatusPanes::MessagePane, text);
    status_.repaint(); // the GUI thread stays busy until the export ends
}

void WindowExportHost::setPaused(bool paused)
{
    session_.setPaused(paused);
}

void WindowExportHost::showMessage(const QString& text, const QString& caption)
{
    messages_.showMessage(window_, text, caption);
}
