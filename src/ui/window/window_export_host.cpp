#include "ui/window/window_export_host.h"

#include "core/export/export_file_name.h"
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
        return withFilterSuffix(chooseFile_(filter, overwrite), filter);
    QFileDialog dialog(window_, QString(), QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, overwrite == Overwrite::DontAsk);
    // The dialog adds the extension itself, so that it asks about replacing the
    // file that will really be written; a desktop's own dialog may not, hence
    // the second pass.
    dialog.setDefaultSuffix(filterSuffix(filter));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return withFilterSuffix(dialog.selectedFiles().constFirst(), filter);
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

void WindowExportHost::showMessage(const QString& text, const QString& caption, MessageKind kind)
{
    messages_.showMessage(window_, text, caption, kind);
}
