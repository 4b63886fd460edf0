#pragma once
// Whether folders hold at least one listed subfolder: what decides if a folder in the tree gets
// an expand button before it is opened. On network and user-space file systems the answer is yes
// without looking, so a slow mount does not stall the tree.
#include <QByteArray>
#include <QSet>
#include <vector>

bool FolderHasSubfolders(const QByteArray& rawPath);

// The same question for many children of one folder, as when a folder is expanded. The folder's
// file system and the mount table are read once; each child is then opened relative to the
// folder and read only until its first subfolder. Children that are mount points or symbolic
// links are asked about on their own path.
class TSubfolderProbe {
public:
    explicit TSubfolderProbe(const QByteArray& folderRaw);
    ~TSubfolderProbe();
    TSubfolderProbe(const TSubfolderProbe&) = delete;
    TSubfolderProbe& operator=(const TSubfolderProbe&) = delete;

    bool HasSubfolders(const QByteArray& name);

private:
    QByteArray folder_;
    int fd_ = -1;
    bool remote_ = false;
    QSet<QByteArray> mountedNames_; // children that are mount points
    std::vector<char> buffer_;
};
