/*
 * A scanner import. TScanSourceForm lists devices and returns the name stored under Qt::UserRole
 * of the current item, while ImportTWAINimage1Click drives the whole flow. The command asks to
 * save edits, lists devices under a wait cursor and runs the source dialog. It then scans inside a
 * TBatch, whose callback reports progress and turns Cancel into a false return. Only a Done
 * outcome records undo and replaces the picture.
 */
#include "app/ScanImport.h"

#include "app/Display.h"
#include "imagepack/ImageView.h"
#include "imagepack/Scanner.h"
#include "platform/DialogButtons.h"
#include "platform/Progress.h"
#include "platform/Ui.h"
#include "platform/WaitCursor.h"

#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TScanSourceForm::TScanSourceForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ScanSourceForm"));
    setWindowTitle(QStringLiteral("Select Source"));
    Sources = new QListWidget(this);
    Sources->setObjectName(QStringLiteral("Sources"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Sources);
    layout->addLayout(NewOkCancelRow(*this, OkBtn, CancelBtn));
    connect(OkBtn, &QPushButton::clicked, this, [this] {
        // Ok with no current item does nothing, so the dialog stays open.
        if (!ChosenDevice().isEmpty()) {
            accept();
        }
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // A double-click accepts without the Ok check, which is why the command rechecks the choice
    // once the dialog ends.
    connect(Sources, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
}

QString TScanSourceForm::ChosenDevice() const {
    const QListWidgetItem* item = Sources->currentItem();
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void ImportTWAINimage1Click(TDisplay& display) {
    // Edits whose save did not complete stay on display.
    if (!display.AskSaveModified()) {
        return;
    }
    TImageView& view = *display.ImagePreview;
    view.ResetInfo();

    std::vector<TScanDevice> devices;
    QString error;
    {
        TWaitCursor wait; // network backends take seconds to answer
        devices = ScanDevices(error);
    }
    // An empty list with no message from ScanDevices gets the generic text; otherwise ScanDevices'
    // own message is shown.
    if (devices.empty()) {
        MessageDlg(error.isEmpty() ? QStringLiteral("No scanner was found.") : error,
                   TMsgDlgType::mtError, mbOK);
        return;
    }
    TScanSourceForm form;
    for (const TScanDevice& d : devices) {
        auto* item = new QListWidgetItem(d.Name + QStringLiteral("  ") + d.Description);
        item->setData(Qt::UserRole, d.Name);
        form.Sources->addItem(item);
    }
    // The first device is preselected, so Ok works without a click.
    form.Sources->setCurrentRow(0);
    if (Ui().RunModal(form) != QDialog::Accepted || form.ChosenDevice().isEmpty()) {
        return;
    }
    const QString device = form.ChosenDevice();
    display.VideoPauseBtnClick();

    QImage scanned;
    TScanOutcome outcome = TScanOutcome::Cancelled;
    {
        TBatch batch(view.window(), QStringLiteral("Scanning"));
        outcome = AcquireScan(
            device,
            [&batch](int done, int expected) {
                if (batch.Cancelled()) {
                    // The device is ending its scan: the window stays alive meanwhile.
                    batch.KeepWindowAlive();
                    return false;
                }
                return batch.Next(expected > 0
                                      ? QStringLiteral("Line %1 of %2").arg(done).arg(expected)
                                      : QStringLiteral("Line %1").arg(done));
            },
            scanned, error);
        // The batch ends inside its scope, before any error box is shown.
        batch.FinishQuietly();
    }
    if (outcome == TScanOutcome::Failed) {
        MessageDlg(error, TMsgDlgType::mtError, mbOK);
        return;
    }
    // Cancelled, or any outcome other than Done, returns quietly and leaves the picture as it was.
    if (outcome != TScanOutcome::Done) {
        return;
    }
    // Undo is saved before SetImage so that it holds the previous picture.
    view.SaveUndo();
    view.SetImage(scanned);
    emit display.DisplayChanged();
}
