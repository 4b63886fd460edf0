#include "app/FileCommands.h"

#include "app/DeleteForm.h"
#include "platform/Progress.h"
#include "app/WipeWarning.h"
#include "crypto/Delete.h"
#include "platform/RadioGroup.h"

#include <QLabel>

int RunDeleteBatch(TCommandContext& context, int method) {
    int deleted = 0;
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
                BatchError(QStringLiteral("Error deleting ") + path);
                break;
            }
            removed.push_back(entry.Index);
            ++deleted;
            warnings.Add(observer);
        }
        batch.Finish(QStringLiteral("Files Deleted: ") + QString::number(deleted));
    }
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
