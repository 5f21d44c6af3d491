#include "ui/window/window_export_host.h"

#include "core/export/export_file_name.h"
#include "link/meter_session.h"
#include "ui/window/message_presenter.h"
#include "ui/window/status_panes.h"

#include "ui/common/background_work.h"

#include <QFileDialog>
#include <QProgressDialog>
#include <QTimer>

#include <memory>
#include <utility>

WindowExportHost::WindowExportHost(QWidget* window, StatusPanes& status, MeterSession& session,
                                   MessagePresenter& messages)
    : window_(window), status_(status), session_(session), messages_(messages),
      work_(new BackgroundWork(window))
{
    QObject::connect(work_, &BackgroundWork::idle, work_, [this] {
        if (progress_)
            progress_->deleteLater();
    });
}

WindowExportHost::~WindowExportHost()
{
    // Nothing a worker still writing says reaches us.
    delete work_;
    delete progress_;
}

int WindowExportHost::writing() const
{
    return work_->running();
}

void WindowExportHost::runInBackground(std::function<QString(const Progress& progress)> work,
                                       std::function<void(const QString& answer)> done)
{
    // What this export last said in the status bar, if anything: the label of its
    // progress dialog, kept up to date by what the worker says.
    auto label = std::make_shared<QString>(std::exchange(said_, {}));
    work_->run(
        std::move(work),
        [this, label](const QString& text) {
            setStatusText(text);
            *label = text;
            if (progress_)
                progress_->setLabelText(text);
        },
        std::move(done));
    // A quick write shows nothing; a long one (a slow disk, a long list) a
    // dialog that says what goes on and keeps the menu from starting another.
    QTimer::singleShot(ExportProgressDelayMs, work_, [this, label] {
        if (work_->running() == 0 || progress_)
            return;
        progress_ = new QProgressDialog(*label, QString(), 0, 0, window_);
        progress_->setWindowModality(Qt::WindowModal);
        progress_->setMinimumDuration(0);
        progress_->show();
    });
}

QString WindowExportHost::chooseSaveFile(const QString& filter, Overwrite overwrite)
{
    said_.clear(); // a new export: what an earlier one said is not its progress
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
    said_ = text;
    status_.setPaneText(StatusPanes::MessagePane, text);
    status_.repaint(); // the GUI thread stays busy while the rows are copied
}

void WindowExportHost::setPaused(bool paused)
{
    session_.setPaused(paused);
}

void WindowExportHost::showMessage(const QString& text, const QString& caption, MessageKind kind)
{
    messages_.showMessage(window_, text, caption, kind);
}
