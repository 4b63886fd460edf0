/*
 * Identifies files by device and inode from stat, so a source or a written file is recognised
 * under any link or spelling of its path. Written targets are also kept by their cleaned absolute
 * name, which still matches when stat fails. Check refuses a target before it asks whether the
 * name is taken.
 */
#include "platform/BatchTargets.h"

#include "platform/TargetCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace {

// Returns false when stat fails, for example on a missing file; id is then left as it was.
bool FileId(const QString& path, std::pair<dev_t, ino_t>& id) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return false;
    }
    id = {st.st_dev, st.st_ino};
    return true;
}

QString NameKey(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

void TBatchTargets::AddSource(const QString& path) {
    TFileId id;
    if (FileId(path, id)) {
        sources_.insert(id);
    }
}

bool TBatchTargets::IsSource(const QString& path) const {
    TFileId id;
    return !sources_.empty() && FileId(path, id) && sources_.count(id) != 0;
}

bool TBatchTargets::WrittenByBatch(const QString& path) const {
    if (writtenNames_.count(NameKey(path)) != 0) {
        return true;
    }
    TFileId id;
    return !written_.empty() && FileId(path, id) && written_.count(id) != 0;
}

TTargetState TBatchTargets::Check(const QString& target) const {
    if (IsSource(target) || WrittenByBatch(target) || !IsWritableTarget(target)) {
        return TTargetState::Refused;
    }
    return NameTaken(target) ? TTargetState::Existing : TTargetState::Free;
}

void TBatchTargets::MarkWritten(const QString& target) {
    // The name is recorded even when stat fails, so such a target is still refused to later
    // entries.
    writtenNames_.insert(NameKey(target));
    TFileId id;
    if (FileId(target, id)) {
        written_.insert(id);
    }
}
