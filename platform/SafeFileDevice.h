#pragma once
// A write-only QIODevice over TSafeFileWriter, for Qt writers that take a device (the PDF
// writer): the file appears only at Commit, complete and flushed, and the first write error is
// kept, so a full disk is never taken for success and never leaves a truncated file.
#include "platform/FileIo.h"

#include <QIODevice>
#include <QString>

class TSafeFileDevice : public QIODevice {
public:
    explicit TSafeFileDevice(const QString& target);
    ~TSafeFileDevice() override; // drops the file unless it was committed

    // Opens the new file beside the target; false with Error() set.
    bool Start();
    // Whether a write or the start failed, and the errno of the first failure.
    bool Failed() const { return error_ != 0; }
    int Error() const { return error_; }
    // Puts the file in place when nothing failed; false (and the file dropped) otherwise.
    bool Commit();
    // Drops the file: an existing target stays as it was.
    void Abort();
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    TSafeFileWriter writer_;
    int error_ = 0;
    bool started_ = false;
};
