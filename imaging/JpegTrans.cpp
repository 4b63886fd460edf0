#include "imaging/JpegTrans.h"

#include "imagepack/JpegTransform.h"
#include "imaging/ImagingLimits.h"
#include "platform/FileIo.h"
#include "platform/FormState.h"
#include "platform/MemoryBudget.h"
#include "platform/OrderedWork.h"
#include "platform/Progress.h"
#include "platform/RadioGroup.h"
#include "platform/Ui.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>
#include <memory>
#include <optional>

TJpegForm::TJpegForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("JpegForm"));
    setWindowTitle(QStringLiteral("Lossless Jpeg Transform"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    header = new QLabel(this);
    header->setObjectName(QStringLiteral("header"));
    header->setAlignment(Qt::AlignCenter);
    header->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // A file name, shown as it is.
    header->setTextFormat(Qt::PlainText);
    header->setMinimumWidth(320);

    Transformation = new TRadioGroup(QStringLiteral("Transformation"), this);
    Transformation->setObjectName(QStringLiteral("Transformation"));
    Transformation->SetItems({QStringLiteral("Rotate 90 cw"), QStringLiteral("Rotate 90 ccw"),
                              QStringLiteral("Rotate 180"), QStringLiteral("Mirror"),
                              QStringLiteral("Flip")});
    Transformation->SetColumns(3);
    Transformation->SetItemIndex(0);

    OkBtn = new QPushButton(QStringLiteral("Ok"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(header);
    layout->addWidget(Transformation);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(OkBtn, &QPushButton::clicked, this, &TJpegForm::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // FormCreate: the turn of the last OK in this run.
    RestoreFormState(*this);
}

void TJpegForm::OkBtnClick() {
    SaveFormState(*this);
    accept();
}

QString JpegTransformErrorText(const QString& path, TJpegRefusal refusal, int systemError) {
    // What the system refused is named with its reason, as the other batches name theirs; any
    // other refusal is of a file that is not a JPEG this command can turn.
    const QString reason =
        systemError != 0 ? QLatin1Char('\r') + QString::fromLocal8Bit(std::strerror(systemError))
                         : QString();
    switch (refusal) {
    case TJpegRefusal::ReadOnly:
    case TJpegRefusal::WriteFailed:
        return QStringLiteral("Error writing to ") + path + reason;
    case TJpegRefusal::CannotRead:
        if (systemError != 0) {
            return QStringLiteral("Error reading ") + path + reason;
        }
        break;
    default:
        break;
    }
    return QStringLiteral("Error transforming ") + path + QLatin1Char('\r') +
           QStringLiteral("Only valid JPG files can be transformed");
}

namespace {

// A file turned and flushed beside its original, waiting to be put in place in the list's order.
struct TTurnedFile {
    std::unique_ptr<TSafeFileWriter> File; // null when the turn was refused
    TJpegRefusal Refusal = TJpegRefusal::None;
    int SystemError = 0;
};

} // namespace

int TransformJpegFiles(const TJpegTransHost& host, const std::vector<TJpegTransEntry>& entries,
                       int item) {
    int transformed = 0;
    {
        TBatch batch(host.Window, QStringLiteral("JPEG Transform"));
        TMemoryBudget budget(kJpegTurnBudgetBytes);
        const TJpegTurnReserve reserve = [&budget](uint64_t bytes) {
            return budget.Reserve(bytes);
        };
        // The files are read, turned and written beside their originals on the cores, ahead of
        // the batch; what the user sees (the message line, the box, the order in which the files
        // change, the count) follows the list. A stop drops the files turned ahead, untouched.
        TOrderedWork<TTurnedFile> work(int(entries.size()), [&](int index) {
            TTurnedFile turned;
            turned.File = TurnJpegFileBeside(entries[size_t(index)].Path, item, turned.Refusal,
                                             reserve, &turned.SystemError);
            return turned;
        });
        for (const TJpegTransEntry& entry : entries) {
            if (!batch.Next(entry.Path)) {
                break;
            }
            const bool ok = batch.Work([&] {
                const std::optional<TTurnedFile> turned = work.Next();
                // Each file is turned once: a later entry naming a file this batch turned (a
                // link beside its target) is refused rather than turned again.
                if (batch.Targets().WrittenByBatch(entry.Path) || !turned) {
                    BatchError(JpegTransformErrorText(entry.Path));
                    return false;
                }
                if (!turned->File) {
                    BatchError(
                        JpegTransformErrorText(entry.Path, turned->Refusal, turned->SystemError));
                    return false;
                }
                if (!turned->File->Commit()) {
                    BatchError(JpegTransformErrorText(entry.Path, TJpegRefusal::WriteFailed,
                                                      turned->File->Error()));
                    return false;
                }
                batch.TargetWritten(entry.Path);
                ++transformed;
                if (host.DropThumbnail) {
                    host.DropThumbnail(entry.Index);
                }
                return true;
            });
            if (!ok) {
                break;
            }
        }
        batch.Finish(QStringLiteral("Files transformed: ") + QString::number(transformed));
    }
    if (host.Window) {
        host.Window->activateWindow();
        host.Window->setFocus();
    }
    return transformed;
}

int Jpegtransform1Click(const TJpegTransHost& host) {
    const std::vector<TJpegTransEntry> entries =
        host.SelectedEntries ? host.SelectedEntries() : std::vector<TJpegTransEntry>();
    if (NoneSelected(int(entries.size()))) {
        return 0;
    }
    int item = 0;
    {
        // Centred on the main window, as every dialog is on its owner.
        TJpegForm form(host.Window);
        form.header->setText(entries.size() > 1 ? QStringLiteral("Files selected: ") +
                                                      QString::number(entries.size())
                                                : QFileInfo(entries.front().Path).fileName());
        if (Ui().RunModal(form) != QDialog::Accepted) {
            return 0;
        }
        item = form.Transformation->ItemIndex();
    }
    const int transformed = TransformJpegFiles(host, entries, item);
    if (host.ReloadPreview) {
        host.ReloadPreview();
    }
    return transformed;
}
