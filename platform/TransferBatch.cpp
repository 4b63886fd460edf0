#include "platform/TransferBatch.h"

#include "platform/Progress.h"

namespace {

// The batch's side of a transfer: Cancel between files, and the run's overwrite question.
class TBatchHooks : public TTransferHooks {
public:
    TBatchHooks(TBatch& batch, QString itemText) : batch_(batch), itemText_(std::move(itemText)) {}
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
    if (item.Refusal == TTransferRefusal::IntoItself) {
        return QStringLiteral("Cannot ") + texts.Verb + QLatin1Char(' ') + item.Source +
               QStringLiteral(" into itself");
    }
    if (transfer.RemovalFailed()) {
        return QStringLiteral("Error removing ") + transfer.FailedPath();
    }
    return QStringLiteral("Error ") + texts.ErrorVerb + item.Source + QStringLiteral(" to ") +
           item.Target;
}

TTransferReport RunTransferBatch(QWidget* mainWindow, TTransferMode mode,
                                 const std::vector<TTransferEntry>& entries,
                                 const QString& destination, const TTransferTexts& texts) {
    QStringList sources;
    for (const TTransferEntry& entry : entries) {
        sources.append(entry.Source);
    }
    std::vector<TTransferItem> items = TransferItems(sources, destination);
    PlanTransfer(items);

    TTransferReport report;
    TBatch batch(mainWindow, texts.Title);
    TBatchHooks hooks(batch, QString());
    TFileTransfer transfer(mode, hooks);
    for (size_t i = 0; i < items.size(); ++i) {
        if (!batch.Next(entries[i].ItemText)) {
            report.Cancelled = true;
            break;
        }
        hooks.SetItemText(entries[i].ItemText);
        TTransferOutcome outcome = TTransferOutcome::Failed;
        if (!batch.Work([&] {
                outcome = transfer.Run(items[i]);
                return true;
            })) {
            break;
        }
        if (outcome == TTransferOutcome::Failed) {
            BatchError(TransferErrorText(texts, items[i], transfer));
            report.Failed = true;
            break;
        }
        if (outcome == TTransferOutcome::Cancelled) {
            report.Cancelled = true;
            break;
        }
        if (outcome == TTransferOutcome::Done) {
            ++report.Count;
            report.Done.push_back(i);
        }
    }
    if (!transfer.Flush()) {
        BatchError(QStringLiteral("Error writing to ") + destination);
    }
    batch.Finish(texts.CountLine + QString::number(report.Count));
    return report;
}
