/*
 * Runs the file commands on the selection a TCommandContext holds. Each ...Click checks the
 * selection, runs its dialog or prompt, copies the answers out and lets the dialog close, then
 * calls a Run... routine that works through the entries in list order and stops at the first
 * failure. The lists learn of the results only through the context's optional callbacks, and each
 * callback is checked for being set before it is called. Delete and copy/move run inside a
 * progress batch, and the renames share RenameSelection and AfterRenames.
 */
#include "app/FileCommands.h"

#include "app/CaseChange.h"
#include "app/CopyMove.h"
#include "app/DeleteForm.h"
#include "app/RenameRules.h"
#include "app/Serialize.h"
#include "app/WipeWarning.h"
#include "crypto/Delete.h"
#include "platform/Progress.h"
#include "platform/RadioGroup.h"
#include "platform/TransferBatch.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSpinBox>
#include <QWidget>

int RunDeleteBatch(TCommandContext& context, int method) {
    int deleted = 0;
    // Set before batch.Next, so it holds the first selected row even when the batch stops at the
    // first entry.
    int first = -1;
    std::vector<int> removed;
    TWipeWarnings warnings;
    {
        TBatch batch(context.MainWindow, QStringLiteral("Delete"));
        for (const TSelectedEntry& entry : context.Selection) {
            if (first < 0) {
                first = entry.Index;
            }
            const QString path = entry.Path();
            if (!batch.Next(path)) {
                break;
            }
            TWipeObserver observer;
            if (!DeleteFileByMethod(path, method, &observer)) {
                BatchError(QStringLiteral("Error deleting ") + path +
                           WipeRefusalLine(observer.Refusal));
                break;
            }
            // Only an entry whose delete succeeded is recorded; a failure breaks out before this
            // line.
            removed.push_back(entry.Index);
            ++deleted;
            warnings.Add(observer);
        }
        batch.Finish(QStringLiteral("Files Deleted: ") + QString::number(deleted));
    }
    // The callback is optional: without it the list is left untouched, but the files are still
    // gone.
    if (context.RemoveEntries) {
        context.RemoveEntries(removed, first);
    }
    warnings.Show();
    return deleted;
}

void Delete1Click(TCommandContext& context) {
    const int count = int(context.Selection.size());
    if (NoneSelected(count)) {
        return;
    }
    int method = 0;
    {
        // The dialog lives in its own block so it is destroyed before the batch runs; only the
        // chosen method index leaves it.
        TDeleteForm form(context.MainWindow);
        form.Header->setText(QStringLiteral("Delete ") +
                             SelectionCaption(count, context.Selection.front().Name) +
                             QLatin1Char('?'));
        if (Ui().RunModal(form) != QDialog::Accepted) {
            return;
        }
        method = form.DeleteMethod->ItemIndex();
    }
    RunDeleteBatch(context, method);
}

int RunCopyMoveBatch(TCommandContext& context, bool move, const QString& destination) {
    std::vector<TTransferEntry> entries;
    for (const TSelectedEntry& entry : context.Selection) {
        entries.push_back({entry.Path(), entry.Name});
    }
    const TTransferReport report =
        RunTransferBatch(context.MainWindow, move ? TTransferMode::Move : TTransferMode::Copy,
                         entries, destination, move ? MoveTexts() : CopyTexts());
    // Focus goes back to the main window once the transfer routine returns.
    if (context.MainWindow) {
        context.MainWindow->activateWindow();
        context.MainWindow->setFocus();
    }
    // A copy changes nothing in the list, also when the destination is the folder on display.
    if (move && context.RemoveEntries) {
        std::vector<int> rows;
        // report.Done holds positions within Selection, not list rows, so each position is mapped
        // through that entry's Index.
        for (size_t i : report.Done) {
            rows.push_back(context.Selection[i].Index);
        }
        context.RemoveEntries(rows, -1);
    }
    return report.Count;
}

void CopyMoveFiles(TCommandContext& context, bool move) {
    const int count = int(context.Selection.size());
    if (NoneSelected(count)) {
        return;
    }
    {
        TCopyForm form(context.MainWindow);
        form.setWindowTitle((move ? QStringLiteral("Move ") : QStringLiteral("Copy ")) +
                            SelectionCaption(count, context.Selection.front().Name));
        if (Ui().RunModal(form) != QDialog::Accepted) {
            return;
        }
    }
    // The destination is read from LastCopyDir after the dialog has closed, not from the form.
    RunCopyMoveBatch(context, move, LastCopyDir);
}

namespace {

QString RenameError(const QString& from, const QString& to) {
    return QStringLiteral("Error renaming ") + from + QStringLiteral(" to ") + to;
}

// After renames: the File Manager page reads its folder again keeping the selection; the bin
// repaints (sorted again when its order may have changed) and reloads its thumbnails.
void AfterRenames(TCommandContext& context, bool sortBin) {
    // A context without IsFileManagerActive is treated as the File Manager page.
    const bool manager = !context.IsFileManagerActive || context.IsFileManagerActive();
    if (manager) {
        if (context.RefreshFileList) {
            context.RefreshFileList();
        }
    } else if (context.RenamedInBin) {
        context.RenamedInBin(sortBin);
    }
}

// Renames the selected entries to the names `newName` gives, in list order, stopping at the first
// failure with its error box. Returns how many were renamed.
template <typename NameFn> int RenameSelection(TCommandContext& context, NameFn newName) {
    int renamed = 0;
    QString error;
    for (const TSelectedEntry& entry : context.Selection) {
        // The second argument is the count renamed so far, which equals the entry's position
        // because the loop stops at the first failure; the serial names use it as the offset from
        // the start number.
        const QString name = newName(entry, renamed);
        const QString to = entry.Folder + name;
        // A name refused by IsPlainName never reaches RenameEntry, and both kinds of failure give
        // the same error text.
        if (!IsPlainName(name) || !RenameEntry(entry.Path(), to)) {
            error = RenameError(entry.Path(), to);
            break;
        }
        // The list is updated right after each success, so after a failure the earlier renames
        // still show.
        if (context.SetEntryName) {
            context.SetEntryName(entry.Index, name);
        }
        ++renamed;
    }
    // The one box comes after the loop, so nothing runs inside it while the loop holds entries.
    if (!error.isEmpty()) {
        ShowError(error);
    }
    return renamed;
}

} // namespace

void Clone1Click(TCommandContext& context) {
    if (!RequireSingleSelection(int(context.Selection.size()))) {
        return;
    }
    const TSelectedEntry entry = context.Selection.front();
    QString answer = entry.Name;
    if (!Ui().InputQuery(QStringLiteral("Clone"),
                         QStringLiteral("Copy ") + entry.Name + QStringLiteral(" as"), answer)) {
        return;
    }
    // Names differing only in case count as the same, for example Photo.JPG and photo.jpg.
    if (QLocale().toLower(answer) == QLocale().toLower(entry.Name)) {
        ShowError(QStringLiteral("You cannot use same name as original file"));
        return;
    }
    TTransferItem item;
    item.Source = entry.Path();
    item.Target = entry.Folder + answer;
    // A name that would leave the folder, or one that is taken, is never written.
    struct TNoQuestion : TTransferHooks {
        // Any outcome other than Done, a skip included, is treated as a failure below.
        TReplaceAnswer AskReplace(const QString&) override { return TReplaceAnswer::Skip; }
    } hooks;
    TFileTransfer transfer(TTransferMode::Copy, hooks);
    // IsPlainName short-circuits, so a refused name never starts the transfer, yet Flush still
    // runs below.
    const bool ok = IsPlainName(answer) && transfer.Run(item) == TTransferOutcome::Done;
    transfer.Flush();
    if (!ok) {
        ShowError(QStringLiteral("Error cloning ") + item.Source + QStringLiteral(" to ") +
                  item.Target);
        return;
    }
    // The clone is not added to the bin.
    if (!context.IsFileManagerActive || context.IsFileManagerActive()) {
        if (context.RefreshFileList) {
            context.RefreshFileList();
        }
    }
}

void Single1Click(TCommandContext& context) {
    if (!RequireSingleSelection(int(context.Selection.size()))) {
        return;
    }
    const TSelectedEntry entry = context.Selection.front();
    QString answer = entry.Name;
    if (!Ui().InputQuery(QStringLiteral("Rename"),
                         QStringLiteral("Rename ") + entry.Name + QStringLiteral(" to"), answer)) {
        return;
    }
    // Only a successful single rename refreshes the lists; on failure RenameSelection has already
    // shown the error.
    if (RenameSelection(context, [&](const TSelectedEntry&, int) { return answer; }) == 1) {
        AfterRenames(context, false);
    }
}

int RunSerialize(TCommandContext& context, const QString& prefix, const QString& suffix, int digits,
                 int64_t start) {
    // Names run start, start + 1, ... in list order: with start 5 and three entries, the numbers
    // are 5, 6 and 7, each passed with digits to SerialName.
    const int renamed = RenameSelection(context, [&](const TSelectedEntry& entry, int k) {
        return SerialName(prefix, start + k, digits, suffix, entry.Name);
    });
    // Runs even after a failure, since entries before it already carry new names; serial names can
    // change the bin's order, hence the sort.
    AfterRenames(context, true);
    return renamed;
}

void Serialize1Click(TCommandContext& context) {
    const int count = int(context.Selection.size());
    if (NoneSelected(count)) {
        return;
    }
    QString prefix, suffix;
    int digits = 0;
    int64_t start = 0;
    {
        TSerializeForm form(context.MainWindow);
        form.SetFileCount(count);
        form.setWindowTitle(QStringLiteral("Serialize ") +
                            SelectionCaption(count, context.Selection.front().Name));
        if (Ui().RunModal(form) != QDialog::Accepted) {
            return;
        }
        prefix = form.Prefix->text();
        suffix = form.Suffix->text();
        digits = form.Digits->value();
        start = form.Start->value();
    }
    RunSerialize(context, prefix, suffix, digits, start);
}

int RunCaseChange(TCommandContext& context, int nameMode, int extensionMode) {
    const int renamed = RenameSelection(context, [&](const TSelectedEntry& entry, int) {
        return CaseChangedName(entry.Name, nameMode, extensionMode);
    });
    // The bin's name order ignores letter case: no new sort.
    AfterRenames(context, false);
    return renamed;
}

void Casechange1Click(TCommandContext& context) {
    const int count = int(context.Selection.size());
    if (NoneSelected(count)) {
        return;
    }
    int nameMode = 0;
    int extensionMode = 0;
    {
        TCaseForm form(context.MainWindow);
        form.setWindowTitle(QStringLiteral("Case change for ") +
                            SelectionCaption(count, context.Selection.front().Name));
        if (Ui().RunModal(form) != QDialog::Accepted) {
            return;
        }
        nameMode = form.NameChange->ItemIndex();
        extensionMode = form.ExtChange->ItemIndex();
    }
    // When both modes are kCaseNoChange nothing is renamed and no list is refreshed.
    if (nameMode == kCaseNoChange && extensionMode == kCaseNoChange) {
        return;
    }
    RunCaseChange(context, nameMode, extensionMode);
}

void Extensionchange1Click(TCommandContext& context) {
    const int count = int(context.Selection.size());
    if (NoneSelected(count)) {
        return;
    }
    // The prompt starts empty rather than with the current extension.
    QString answer;
    if (!Ui().InputQuery(SelectionCaption(count, context.Selection.front().Name),
                         QStringLiteral("Change file extension to"), answer)) {
        return;
    }
    // The count is not used: AfterRenames runs anyway, with a new sort because new extensions may
    // change the bin's order.
    RenameSelection(context, [&](const TSelectedEntry& entry, int) {
        return ExtensionChangedName(entry.Name, answer);
    });
    AfterRenames(context, true);
}
