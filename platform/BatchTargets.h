#pragma once
// The targets of one batch that writes files. Two sources of a batch never write one target: a
// file this batch wrote is refused to every later entry, so the overwrite question (and its
// "All") only ever covers files that were there before the batch began. No target may be a file
// the batch reads either, whatever name it goes by.
#include <QString>
#include <set>
#include <sys/types.h>
#include <utility>

enum class TTargetState {
    Free,     // nothing under the name: write it
    Existing, // a file that was there before the batch: the overwrite question decides
    Refused,  // a source of the batch, a file this batch wrote, or a name that must not be replaced
};

class TBatchTargets {
public:
    // A file the batch reads (or wipes, or moves away). Call before the first write.
    void AddSource(const QString& path);
    // True when `path` names one of the sources, under any of its names.
    bool IsSource(const QString& path) const;
    // True when this batch already wrote `path` (under this name or another name of that file).
    bool WrittenByBatch(const QString& path) const;
    // What may happen to `target` now.
    TTargetState Check(const QString& target) const;
    // Call once `target` is completely written.
    void MarkWritten(const QString& target);

private:
    using TFileId = std::pair<dev_t, ino_t>;
    std::set<TFileId> sources_;
    std::set<TFileId> written_;
    std::set<QString> writtenNames_;
};
