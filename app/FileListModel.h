#pragma once
// The item model of a file list view: row i is record i of the list it shows. Texts are made on
// demand from the records, so a folder of a hundred thousand files creates no per-item objects.
#include "app/FileRecord.h"

#include <QAbstractListModel>

class TFileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TFileListModel(const TFileRecordList* list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Around every change of the list's records (clearing, refilling, sorting).
    void BeginChange() { beginResetModel(); }
    void EndChange() { endResetModel(); }

private:
    const TFileRecordList* list_;
};
