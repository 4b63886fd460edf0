/*
 * Builds the refresh dialog and carries out the refresh it asks for on a TImageBin. The dialog
 * only collects choices: the Process group picks all or selected entries, four check boxes pick
 * the work, and OkBtnClick refuses to close while none is checked. RefreshBin walks the chosen
 * records under a TBatch progress window, marks missing files through BinFileMissing and reads
 * size, date, details and CRC again. It then drops the marked records together with their Selected
 * flags. The Mark field carries the removal decision from the loop to that compaction, so it is
 * cleared before the loop and cleared again when the loop ends by an exception.
 */
#include "app/BinRefresh.h"

#include "app/BinFill.h"
#include "app/ImageBin.h"
#include "platform/FormState.h"
#include "platform/Progress.h"
#include "platform/RadioGroup.h"
#include "platform/Ui.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <cerrno>
#include <sys/stat.h>

TRefreshForm::TRefreshForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("RefreshForm"));
    setWindowTitle(QStringLiteral("Refresh Image Bin"));
    auto* layout = new QVBoxLayout(this);
    ProcessGroup = new TRadioGroup(QStringLiteral("Process"), this);
    ProcessGroup->setObjectName(QStringLiteral("ProcessGroup"));
    ProcessGroup->SetItems(
        {QStringLiteral("All files in bin"), QStringLiteral("Selected files only")});
    ProcessGroup->SetItemIndex(0);
    layout->addWidget(ProcessGroup);
    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    options->setObjectName(QStringLiteral("OptionsGroup"));
    auto* optionsLayout = new QVBoxLayout(options);
    // Every box starts checked, so a form with no saved state proposes the full refresh.
    auto addBox = [&](const char* name, const QString& caption) {
        auto* box = new QCheckBox(caption, options);
        box->setObjectName(QLatin1String(name));
        box->setChecked(true);
        optionsLayout->addWidget(box);
        return box;
    };
    RemoveBox = addBox("RemoveBox", QStringLiteral("Remove non-existent files"));
    // A check box shows "&&" as one "&".
    SizeDateBox = addBox("SizeDateBox", QStringLiteral("Refresh size && date"));
    DetailsBox =
        addBox("DetailsBox", QStringLiteral("Reload image details (width, height, colors, type)"));
    CRCBox = addBox("CRCBox", QStringLiteral("Recalculate CRC values"));
    layout->addWidget(options);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OkBtn = new QPushButton(QStringLiteral("Ok"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    // Fixing the size to the hint of the finished layout keeps the dialog exactly as large as its
    // contents.
    setFixedSize(sizeHint());
    connect(OkBtn, &QPushButton::clicked, this, &TRefreshForm::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Runs after every widget exists with its object name and default, so whatever is restored
    // replaces those defaults.
    FormCreate();
}

void TRefreshForm::FormCreate() {
    RestoreFormState(*this);
}

void TRefreshForm::OkBtnClick() {
    if (!RemoveBox->isChecked() && !SizeDateBox->isChecked() && !DetailsBox->isChecked() &&
        !CRCBox->isChecked()) {
        ShowError(QStringLiteral("No options selected"));
        return;
    }
    // Only an accepted dialog stores its state; Cancel leaves the previous choices saved.
    SaveFormState(*this);
    accept();
}

bool BinFileMissing(const QString& path) {
    struct stat st {};
    // The entry itself is looked at (a link whose target is gone still exists).
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
        return false;
    }
    // errno is read right after the failed lstat, before any other call can change it. For
    // example, EACCES returns false and the entry stays.
    return errno == ENOENT || errno == ENOTDIR;
}

std::vector<int> RefreshBin(TImageBin& bin, const TRefreshOptions& options, QWidget* mainWindow) {
    // The loop below reads bin.Selected[i] for every record index, so the selection is sized to
    // the records first.
    bin.SyncSelectionSize();
    for (auto& r : bin.Records) {
        // A mark left over from an earlier pass would otherwise remove that record at the end.
        r->Mark = 0;
    }
    int count = 0;
    {
        TBatch batch(mainWindow, QStringLiteral("Refreshing List"));
        // An error inside the loop ends it without a message; the window closes as after the
        // last entry and no entry is removed.
        batch.Work([&] {
            std::vector<TFileRecord*> chosen;
            for (size_t i = 0; i < bin.Records.size(); ++i) {
                if (options.All || bin.Selected[i]) {
                    chosen.push_back(bin.Records[i].get());
                }
            }
            // The reader gets the whole chosen list up front; each visited record then gets one
            // Skip or Apply in the same order, which keeps it in step.
            TRecordReadAhead reader(chosen, options.Details, options.CRC);
            for (TFileRecord* record : chosen) {
                TFileRecord& r = *record;
                ++count;
                if (!batch.Next(r.Path())) {
                    break;
                }
                if (options.Remove && BinFileMissing(r.Path())) {
                    r.Mark = 1;
                    reader.Skip();
                    continue;
                }
                if (options.SizeDate) {
                    r.Size = GetFileSize64(r.Path());
                    r.Date = GetFileDateText(r.Path());
                }
                reader.Apply(r);
            }
            return true;
        });
        if (batch.EndedByException()) {
            batch.FinishQuietly();
            for (auto& r : bin.Records) {
                r->Mark = 0;
            }
            return {};
        }
        batch.Finish(QStringLiteral("Files Updated: ") + QString::number(count));
    }
    std::vector<int> removed;
    // Walking from the end gives the highest index first: marks at 1 and 4 give {4, 1}.
    for (size_t i = bin.Records.size(); i-- > 0;) {
        if (bin.Records[i]->Mark) {
            removed.push_back(int(i));
        }
    }
    if (!removed.empty()) {
        std::vector<uint8_t> keep(bin.Records.size(), 1);
        for (int i : removed) {
            keep[size_t(i)] = 0;
        }
        TFileRecordList left;
        std::vector<uint8_t> selected;
        // One pass moves each kept record and its Selected flag together, so both lists stay
        // aligned.
        for (size_t i = 0; i < bin.Records.size(); ++i) {
            if (keep[i]) {
                left.push_back(std::move(bin.Records[i]));
                selected.push_back(bin.Selected[i]);
            }
        }
        bin.Records = std::move(left);
        bin.Selected = std::move(selected);
        // The old focus index may now name a different record or none.
        bin.Focus = -1;
    }
    return removed;
}
