/*
 * Shows a record list to Qt views as a flat, read-only list in which each row's display text is
 * that record's Name.
 */
#include "app/FileListModel.h"

TFileListModel::TFileListModel(const TFileRecordList* list, QObject* parent)
    : QAbstractListModel(parent), list_(list) {}

int TFileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(list_->size());
}

QVariant TFileListModel::data(const QModelIndex& index, int role) const {
    // An index past the list's current size gives an empty value instead of reading out of range.
    if (!index.isValid() || index.row() < 0 || static_cast<size_t>(index.row()) >= list_->size()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return (*list_)[static_cast<size_t>(index.row())]->Name;
    }
    return {};
}
