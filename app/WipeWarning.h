#pragma once
// After a batch that wiped files, one warning box tells the user where earlier copies of the
// wiped data may remain: on copy-on-write or log-structured file systems, in memory, under an
// overlay, on remote storage, with journalled data or with shared extents.
#include "crypto/Delete.h"

#include <QString>
#include <vector>

class TWipeWarnings {
public:
    // Notes the storage of one wiped file.
    void Add(const TWipeObserver& observer);
    // The box text; empty when every file was on storage that an overwrite reaches.
    QString Text() const;
    // Shows the warning box when there is something to say.
    void Show() const;

private:
    struct TEntry {
        TStorageClass Storage;
        int Files = 0;
    };
    std::vector<TEntry> entries_;
};
