/*
 * Runs the shared progress window and the batch sequence around it, with the global
 * ProgressCancelled flag carrying Cancel from the window to the batch. A TBatch raises a depth
 * counter, disables the main window and shows the progress window; Next and KeepGoing pump events
 * and copy the flag into the batch, where it sticks. Close hides the window, pumps once more,
 * lowers the depth and then runs the work that RunWhenNoBatch deferred, one entry per key.
 */
#include "platform/Progress.h"

#include "platform/Clock.h"
#include "platform/TargetCheck.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <exception>
#include <vector>

TProgressForm* ProgressForm = nullptr;
bool ProgressCancelled = false;

namespace {

// Number of TBatch objects opened and not yet closed; nested batches each count, and deferred work
// waits for the outermost one to close.
int batchDepth = 0;
std::vector<std::pair<QString, std::function<void()>>> afterBatch;

// Re-checks the depth before each task, since a task may open a batch of its own; the tasks after
// it then wait for that batch's Close.
void RunDeferredWork() {
    while (batchDepth == 0 && !afterBatch.empty()) {
        auto work = std::move(afterBatch.front().second);
        afterBatch.erase(afterBatch.begin());
        work();
    }
}

} // namespace

void BatchError(const QString& text) {
    ShowError(text);
    if (ProgressForm && ProgressForm->isVisible()) {
        ProgressForm->repaint();
    }
}

bool BatchRunning() {
    return batchDepth > 0;
}

void RunWhenNoBatch(const QString& key, std::function<void()> work) {
    if (batchDepth == 0) {
        work();
        return;
    }
    // A key already waiting gets the newer work in its existing place, so the work still runs
    // where that key first entered the queue.
    for (auto& waiting : afterBatch) {
        if (waiting.first == key) {
            waiting.second = std::move(work);
            return;
        }
    }
    afterBatch.emplace_back(key, std::move(work));
}

TProgressForm::TProgressForm(QWidget* owner)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint),
      owner_(owner) {
    setObjectName(QStringLiteral("ProgressForm"));
    setFixedSize(531, 85);
    MsgPanel = new QLabel(this);
    MsgPanel->setObjectName(QStringLiteral("MsgPanel"));
    MsgPanel->setGeometry(16, 16, 497, 17);
    MsgPanel->setAlignment(Qt::AlignCenter);
    MsgPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // File names are shown as they are: no markup, no accelerator prefix.
    MsgPanel->setTextFormat(Qt::PlainText);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(208, 48, 113, 25);
    connect(CancelBtn, &QPushButton::clicked, this, &TProgressForm::CancelBtnClick);
}

void TProgressForm::ShowProgress(const QString& title) {
    setWindowTitle(title);
    MsgPanel->clear();
    // The flag is reset only here, so a Cancel left over from the last batch cannot stop the next
    // one.
    ProgressCancelled = false;
    // Centre on the main window (the owner), or on the screen when there is none.
    const QRect area = owner_ ? owner_->frameGeometry()
                              : (QGuiApplication::primaryScreen()
                                     ? QGuiApplication::primaryScreen()->availableGeometry()
                                     : QRect(0, 0, 800, 600));
    // With an owner frame at (0,0) sized 1000 by 800, the centre (499,399) less (265,42) puts the
    // window's corner at (234,357).
    move(area.center() - QPoint(width() / 2, height() / 2));
    show();
    raise();
    repaint();
}

void TProgressForm::SetMessage(const QString& text) {
    MsgPanel->setText(text);
    MsgPanel->repaint();
}

QString TProgressForm::Message() const {
    return MsgPanel->text();
}

void TProgressForm::CancelBtnClick() {
    ProgressCancelled = true;
}

// The base is not called, so Esc or a close request never hides the window; only the batch's Close
// does.
void TProgressForm::reject() {
    ProgressCancelled = true;
}

void TProgressForm::closeEvent(QCloseEvent* event) {
    // A close made by the program while the window is shown is accepted; a close from the window
    // system, or one while hidden, is refused and counts as Cancel.
    if (isVisible() && !event->spontaneous()) {
        event->accept();
        return;
    }
    ProgressCancelled = true;
    event->ignore();
}

TProgressForm& Progress() {
    if (!ProgressForm) {
        ProgressForm = new TProgressForm;
    }
    return *ProgressForm;
}

bool NoneSelected(int selectedCount) {
    if (selectedCount == 0) {
        ShowError(QStringLiteral("No files selected"));
        return true;
    }
    return false;
}

bool RequireSingleSelection(int selectedCount) {
    if (selectedCount == 0) {
        ShowError(QStringLiteral("No file selected"));
        return false;
    }
    if (selectedCount > 1) {
        ShowError(QStringLiteral("More than one file selected"));
        return false;
    }
    return true;
}

QString SelectionCaption(int selectedCount, const QString& singleName) {
    if (selectedCount > 1) {
        return QString::number(selectedCount) + QStringLiteral(" selected files");
    }
    return singleName;
}

TOverwriteAnswer TOverwriteQuestion::Ask(const QString& target) {
    // A dangling link holds the name as well: replacing it is the user's call too.
    if (all_ || !NameTaken(target)) {
        return TOverwriteAnswer::Overwrite;
    }
    const TModalResult r = MessageDlg(target + QStringLiteral(" already exists. Overwrite it?"),
                                      TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel | mbAll);
    if (ProgressForm && ProgressForm->isVisible()) {
        ProgressForm->repaint();
    }
    switch (r) {
    case TModalResult::mrYes:
        return TOverwriteAnswer::Overwrite;
    case TModalResult::mrAll:
        all_ = true;
        return TOverwriteAnswer::Overwrite;
    case TModalResult::mrNo:
        return TOverwriteAnswer::Skip;
    // Cancel and any other result, such as the box being closed, end the batch.
    default:
        return TOverwriteAnswer::Cancel;
    }
}

TBatch::TBatch(QWidget* mainWindow, const QString& title) : mainWindow_(mainWindow) {
    ++batchDepth;
    if (mainWindow_) {
        mainWindow_->setEnabled(false);
    }
    Progress().ShowProgress(title);
}

TBatch::~TBatch() {
    if (!finished_) {
        Close();
    }
}

bool TBatch::Next(const QString& itemText) {
    // Once cancelled, the batch stays cancelled: later calls neither pump events nor read the flag
    // again.
    if (cancelled_) {
        return false;
    }
    Progress().SetMessage(itemText);
    Ui().ProcessMessages();
    // Copies the global flag, which the Cancel button, Esc or a window close may have set while
    // events ran.
    cancelled_ = ProgressCancelled;
    return !cancelled_;
}

bool TBatch::KeepGoing() {
    if (cancelled_) {
        return false;
    }
    Ui().ProcessMessages();
    cancelled_ = ProgressCancelled;
    return !cancelled_;
}

void TBatch::KeepWindowAlive() {
    Ui().ProcessMessages();
}

bool TBatch::Work(const std::function<bool()>& work) {
    try {
        return work();
    } catch (const std::exception&) {
        endedByException_ = true;
        return false;
    }
}

TOverwriteAnswer TBatch::AskOverwrite(const QString& target) {
    const TOverwriteAnswer a = question_.Ask(target);
    if (a == TOverwriteAnswer::Cancel) {
        cancelled_ = true;
    }
    return a;
}

TTargetClaim TBatch::ClaimTarget(const QString& target) {
    switch (targets_.Check(target)) {
    case TTargetState::Refused:
        return TTargetClaim::Refused;
    case TTargetState::Free:
        return TTargetClaim::Write;
    case TTargetState::Existing:
        break;
    }
    switch (AskOverwrite(target)) {
    case TOverwriteAnswer::Overwrite:
        return TTargetClaim::Replace;
    case TOverwriteAnswer::Skip:
        return TTargetClaim::Skip;
    case TOverwriteAnswer::Cancel:
        break;
    }
    return TTargetClaim::Cancel;
}

void TBatch::Finish(const QString& countLine) {
    Progress().SetMessage(countLine);
    Ui().ProcessMessages();
    Clock().WaitProcessingMessages(1000);
    Close();
}

void TBatch::FinishQuietly() {
    Clock().WaitProcessingMessages(500);
    Close();
}

void TBatch::Close() {
    // Set first, so the destructor does not close again a batch that Finish or FinishQuietly
    // already closed.
    finished_ = true;
    Progress().hide();
    if (mainWindow_) {
        mainWindow_->setEnabled(true);
    }
    // The last pump still belongs to the batch: work it brings that waits for the batch's end runs
    // right after, and the command that follows pumps no events of its own.
    Ui().ProcessMessages();
    // The depth falls only after the last pump, so work queued during it still waits, then runs
    // below in queue order.
    --batchDepth;
    RunDeferredWork();
}
