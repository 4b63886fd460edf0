/*
 * Runs copy and move batches in the progress window and builds their texts. RunTransferBatch plans
 * every item with TransferItems and PlanTransfer and registers the sources with the batch. For
 * each item it then claims the target, runs the item through TFileTransfer inside batch.Work, and
 * stops at the first failure or cancel. TBatchHooks lets the transfer ask the batch for Cancel and
 * for the overwrite question under the current item's text. TransferErrorText builds the error box
 * from the item's refusal or the transfer's state, and ReadFilesToPaste fetches the clipboard's
 * file lists once per format.
 */
#include "platform/TransferBatch.h"

#include "platform/Progress.h"
#include "platform/Ui.h"

#include <QFile>
#include <QMimeData>
#include <sys/stat.h>
#include <utility>

namespace {

// The batch's side of a transfer: Cancel between files, and the run's overwrite question.
class TBatchHooks : public TTransferHooks {
public:
    TBatchHooks(TBatch& batch, QString itemText) : batch_(batch), itemText_(std::move(itemText)) {}
    // Called between the files inside a folder, so Cancel is checked under the item text currently
    // set.
    bool Continue() override { return batch_.Next(itemText_); }
    TReplaceAnswer AskReplace(const QString& target) override {
        switch (batch_.AskOverwrite(target)) {
        case TOverwriteAnswer::Overwrite:
            return TReplaceAnswer::Replace;
        case TOverwriteAnswer::Skip:
            return TReplaceAnswer::Skip;
        case TOverwriteAnswer::Cancel:
            break;
        }
        return TReplaceAnswer::Cancel;
    }
    // Set before each item runs, so the progress window shows that item while the files inside it
    // are handled.
    void SetItemText(const QString& text) { itemText_ = text; }

private:
    TBatch& batch_;
    QString itemText_;
};

} // namespace

TTransferTexts CopyTexts() {
    return {QStringLiteral("File Copy"), QStringLiteral("copying "), QStringLiteral("copy"),
            QStringLiteral("Files Copied: ")};
}

TTransferTexts MoveTexts() {
    return {QStringLiteral("File Move"), QStringLiteral("moving "), QStringLiteral("move"),
            QStringLiteral("Files Moved: ")};
}

QString TransferErrorText(const TTransferTexts& texts, const TTransferItem& item,
                          const TFileTransfer& transfer) {
    // Refused items get a "Cannot <verb> <source>" text; all others fall to the "Error <verb>ing"
    // texts below.
    const QString cannot = QStringLiteral("Cannot ") + texts.Verb + QLatin1Char(' ') + item.Source;
    switch (item.Refusal) {
    case TTransferRefusal::IntoItself:
        return cannot + QStringLiteral(" into itself");
    case TTransferRefusal::NotAName: {
        // The entry as the list gave it: its last part, final slashes aside ("/" has none).
        QStringView last(item.Source);
        // e.g. "/a/b//" is chopped to "/a/b" and gives "b"; "/" stays "/" because the size guard
        // stops at one character.
        while (last.size() > 1 && last.endsWith(QLatin1Char('/'))) {
            last.chop(1);
        }
        last = last.size() > 1 ? last.mid(last.lastIndexOf(QLatin1Char('/')) + 1) : last;
        return cannot + QStringLiteral(": \"") + last.toString() +
               QStringLiteral("\" is not the name of a file or folder");
    }
    case TTransferRefusal::NotAbsolute:
        return cannot + QStringLiteral(": it is not a full path");
    case TTransferRefusal::None:
        break;
    }
    const QString error = QStringLiteral("Error ") + texts.ErrorVerb + item.Source +
                          QStringLiteral(" to ") + item.Target;
    // e.g. a pipe source in a copy reads "... is a pipe, which cannot be copied".
    if (const mode_t special = transfer.SpecialSource()) {
        const QString what = special == S_IFIFO    ? QStringLiteral("a pipe")
                             : special == S_IFSOCK ? QStringLiteral("a socket")
                                                   : QStringLiteral("a device");
        return error + QStringLiteral(": ") + item.Source + QStringLiteral(" is ") + what +
               (texts.Verb == QLatin1String("move")
                    ? QStringLiteral(", which cannot go to another file system")
                    : QStringLiteral(", which cannot be copied"));
    }
    // A failed removal is reported on its own, naming the path that could not be removed, before
    // anything left behind.
    if (transfer.RemovalFailed()) {
        return QStringLiteral("Error removing ") + transfer.FailedPath();
    }
    const QStringList& left = transfer.LeftBehind();
    if (!left.isEmpty()) {
        // Named one per line, the first few only: a folder may hold thousands of them.
        constexpr qsizetype kNamed = 10;
        QString text = error +
                       QStringLiteral(": what is no file or folder (a pipe, socket or device) "
                                      "cannot go to another file system and stays in ") +
                       item.Source + QLatin1Char(':');
        for (qsizetype i = 0; i < left.size() && i < kNamed; ++i) {
            text += QLatin1Char('\n') + left[i];
        }
        if (left.size() > kNamed) {
            // e.g. 13 names left give ten lines of names, then "and 3 more".
            text += QStringLiteral("\nand ") + QString::number(left.size() - kNamed) +
                    QStringLiteral(" more");
        }
        return text;
    }
    return error;
}

TTransferReport RunTransferBatch(QWidget* mainWindow, TTransferMode mode,
                                 const std::vector<TTransferEntry>& entries,
                                 const QString& destination, const TTransferTexts& texts) {
    QStringList sources;
    for (const TTransferEntry& entry : entries) {
        sources.append(entry.Source);
    }
    std::vector<TTransferItem> items = TransferItems(sources, destination);
    PlanTransfer(items, mode);

    TTransferReport report;
    TBatch batch(mainWindow, texts.Title);
    for (const TTransferEntry& entry : entries) {
        // Every source is registered before the first write, so a target claim can refuse any name
        // that is a source of this batch.
        batch.Targets().AddSource(entry.Source);
    }
    // The hooks start with no item text; each item's text is set before its transfer runs.
    TBatchHooks hooks(batch, QString());
    TFileTransfer transfer(mode, hooks);
    transfer.CopyAhead(items);
    for (size_t i = 0; i < items.size(); ++i) {
        // Next is asked before each item, so Cancel pressed during the previous one stops the
        // batch before anything more is written.
        if (!batch.Next(entries[i].ItemText)) {
            report.Cancelled = true;
            break;
        }
        hooks.SetItemText(entries[i].ItemText);
        TTransferItem& item = items[i];
        // A file's target is claimed from the batch's plan: never a source of the batch or a
        // file the batch wrote, and the question only about what was there before. A folder
        // goes into an existing one file by file, with the question inside.
        bool refused = false;
        // A move takes a link as the link; a copy copies what it leads to.
        const QByteArray source = QFile::encodeName(item.Source);
        struct stat st {};
        const int found = mode == TTransferMode::Copy ? ::stat(source.constData(), &st)
                                                      : ::lstat(source.constData(), &st);
        // A folder target is not claimed; it is refused only when it is a source or was written by
        // this batch.
        if (found == 0 && S_ISDIR(st.st_mode)) {
            refused = batch.Targets().IsSource(item.Target) ||
                      batch.Targets().WrittenByBatch(item.Target);
        } else if (item.Refusal == TTransferRefusal::None) {
            const TTargetClaim claim = batch.ClaimTarget(item.Target);
            // Skip leaves the target alone and goes on without counting the item.
            if (claim == TTargetClaim::Skip) {
                continue;
            }
            if (claim == TTargetClaim::Cancel) {
                report.Cancelled = true;
                break;
            }
            refused = claim == TTargetClaim::Refused;
            item.Replace = claim == TTargetClaim::Replace;
            item.TargetExisted = false; // decided: a name that appears now is not replaced
        }
        TTransferOutcome outcome = TTransferOutcome::Failed;
        // A refused target skips Work and keeps Failed, so it ends the batch with an error box;
        // when Work returns false, the batch stops without setting Failed or Cancelled.
        if (!refused && !batch.Work([&] {
                outcome = transfer.Run(item);
                return true;
            })) {
            break;
        }
        if (outcome == TTransferOutcome::Failed) {
            BatchError(TransferErrorText(texts, item, transfer));
            report.Failed = true;
            break;
        }
        if (outcome == TTransferOutcome::Cancelled) {
            report.Cancelled = true;
            break;
        }
        // Any other outcome neither counts the item nor marks its target as written.
        if (outcome == TTransferOutcome::Done) {
            batch.TargetWritten(item.Target);
            ++report.Count;
            report.Done.push_back(i);
        }
    }
    // Flushed once after the loop, also after a break, so a failed flush is reported even after an
    // earlier error box.
    if (!transfer.Flush()) {
        BatchError(QStringLiteral("Error writing to ") + destination);
    }
    // e.g. three copied files give "Files Copied: 3".
    batch.Finish(texts.CountLine + QString::number(report.Count));
    return report;
}

bool ReadFilesToPaste(const QMimeData* data, TFileClipboard& files) {
    // The output is reset first, so a false return never leaves files from an earlier paste.
    files = TFileClipboard();
    if (data == nullptr) {
        return false;
    }
    // Another program's bytes are fetched from it on every request, each with the platform's
    // wait: each offered format is asked for once, and none after a list that did not come.
    const QStringList offered = data->formats();
    // False for a format not offered, leaving `bytes` empty.
    auto fetch = [&](const char* format, QByteArray& bytes) {
        const QString name = QString::fromLatin1(format);
        if (!offered.contains(name)) {
            return false;
        }
        bytes = data->data(name);
        return true;
    };
    QByteArray gnome, uris, kdeCut;
    for (const auto& [format, bytes] :
         {std::pair{kGnomeCopiedFormat, &gnome}, std::pair{kUriListFormat, &uris}}) {
        // An offered list that arrives empty is taken as a clipboard owner that did not answer,
        // and the paste stops there.
        if (fetch(format, *bytes) && bytes->isEmpty()) {
            ShowError(QStringLiteral("Error pasting: the program that holds the clipboard did "
                                     "not hand over its list of files in time"));
            return false;
        }
    }
    // The cut mark is fetched only after both lists came, and is passed on as empty bytes when it
    // is not offered.
    fetch(kKdeCutFormat, kdeCut);
    return ParseFileClipboard(gnome, kdeCut, uris, files);
}
