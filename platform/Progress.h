#pragma once
// The shared progress window of long operations, its cancel flag, the selection checks that open
// the batch commands, the overwrite question and the batch sequence they all follow.
#include "platform/BatchTargets.h"
#include "platform/Ui.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;

class TProgressForm : public QDialog {
    Q_OBJECT
public:
    // The owner is the window the progress window is centred on. It is not the Qt parent: the
    // owner is disabled while a batch runs, and the progress window must stay usable.
    explicit TProgressForm(QWidget* owner = nullptr);

    QLabel* MsgPanel;
    QPushButton* CancelBtn;

    // Shows the window without blocking (clearing the cancel flag) and paints it at once.
    void ShowProgress(const QString& title);
    void SetMessage(const QString& text);
    QString Message() const;

public slots:
    void CancelBtnClick();
    // Esc or a close request while a batch runs means Cancel; the batch itself closes the window.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* owner_;
};

extern TProgressForm* ProgressForm;
// Set by Cancel, cleared whenever the window is shown.
extern bool ProgressCancelled;

// The progress window, created on first use when the main window has not made it yet.
TProgressForm& Progress();

// Error box "No files selected" and true when nothing is selected.
bool NoneSelected(int selectedCount);
// True for exactly one selected item; otherwise the error box "No file selected" or "More than
// one file selected".
bool RequireSingleSelection(int selectedCount);

// "n selected files" for more than one selected item, else the one item's name.
QString SelectionCaption(int selectedCount, const QString& singleName);

enum class TOverwriteAnswer { Overwrite, Skip, Cancel };

// What a batch does with one target: write it (free, or replacing a file there before the batch
// after Yes or All), skip the entry (No), end the batch (Cancel), or refuse it with the command's
// error text (a source of the batch, a file the batch wrote already, a name not to be replaced).
enum class TTargetClaim { Write, Replace, Skip, Cancel, Refused };

// The overwrite question of one batch run: "<path> already exists. Overwrite it?" with Yes, No,
// Cancel and All. After All no later target of the same run is asked about.
class TOverwriteQuestion {
public:
    // Overwrite when the target does not exist; otherwise asks (unless All was answered).
    TOverwriteAnswer Ask(const QString& target);
    bool AllChosen() const { return all_; }

private:
    bool all_ = false;
};

// The batch sequence: disable the main window, show the progress window with a title, and for each
// item write its text, let pending events run and check for Cancel; at the end show the count line
// for a second (or wait half a second without one), close, and enable the main window again.
class TBatch {
public:
    TBatch(QWidget* mainWindow, const QString& title);
    ~TBatch(); // finishes quietly when Finish was not called

    // Writes the item text, processes pending events; false when the batch is cancelled.
    bool Next(const QString& itemText);
    // Lets pending events run in the middle of a long item, so its Cancel is seen; false once the
    // batch is cancelled.
    bool KeepGoing();
    // Lets pending events run while an item winds down after Cancel (a device ending its work),
    // so the window stays alive; the batch stays cancelled.
    void KeepWindowAlive();
    // Does the work of one item. An exception it throws (an allocation failure included) ends the
    // batch's loop without a message, as a failure the command does not catch itself: false, and
    // the command goes on to its report (Finish or FinishQuietly) as after any other end.
    bool Work(const std::function<bool()>& work);
    // True when the loop was ended by an exception from Work.
    bool EndedByException() const { return endedByException_; }
    // The overwrite question of this run; a Cancel answer cancels the batch.
    TOverwriteAnswer AskOverwrite(const QString& target);
    // The planned targets of this run: add the sources before the first write.
    TBatchTargets& Targets() { return targets_; }
    // Decides about one target before it is written, asking the overwrite question only about a
    // file that was there before the batch; a Cancel answer cancels the batch.
    TTargetClaim ClaimTarget(const QString& target);
    // Records a target once it is completely written: no later entry may write it again.
    void TargetWritten(const QString& target) { targets_.MarkWritten(target); }
    bool Cancelled() const { return cancelled_; }

    // Ends with a count line shown for one second.
    void Finish(const QString& countLine);
    // Ends without a count line: half a second, then the window closes (the command reports in a
    // message box afterwards).
    void FinishQuietly();

private:
    void Close();
    QWidget* mainWindow_;
    TOverwriteQuestion question_;
    TBatchTargets targets_;
    bool cancelled_ = false;
    bool finished_ = false;
    bool endedByException_ = false;
};

// An error box shown inside a batch; the progress window is painted again after it.
void BatchError(const QString& text);

// True while a batch runs, from TBatch's start to its end.
bool BatchRunning();
// Runs `work` at once, or when the running batch has ended. A refresh caused by a change
// notification goes through here, so it never rebuilds the lists a batch is walking. Work queued
// under a key that is already waiting replaces it, so a burst of notifications gives one refresh.
void RunWhenNoBatch(const QString& key, std::function<void()> work);
