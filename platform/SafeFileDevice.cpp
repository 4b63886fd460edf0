/*
 * Adapts a safe file writer to QIODevice. Start opens the writer and the device, writeData
 * forwards bytes and keeps the first errno, and Commit or Abort ends the file; the destructor
 * aborts a file that was not committed.
 */
#include "platform/SafeFileDevice.h"

#include <cerrno>

TSafeFileDevice::TSafeFileDevice(const QString& target) : writer_(target) {}

TSafeFileDevice::~TSafeFileDevice() {
    Abort();
}

bool TSafeFileDevice::Start() {
    if (!writer_.Open()) {
        // EIO is used when the writer gives no errno, so Failed() is still true.
        error_ = writer_.Error() != 0 ? writer_.Error() : EIO;
        return false;
    }
    started_ = true;
    return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

bool TSafeFileDevice::Commit() {
    if (!started_) {
        return false;
    }
    // After any earlier failed write, Commit drops the file rather than putting a partial one in
    // place.
    if (Failed() || !writer_.Commit()) {
        if (!Failed()) {
            error_ = writer_.Error() != 0 ? writer_.Error() : EIO;
        }
        Abort();
        return false;
    }
    started_ = false;
    QIODevice::close();
    return true;
}

void TSafeFileDevice::Abort() {
    if (started_) {
        writer_.Abort();
        started_ = false;
    }
    if (isOpen()) {
        QIODevice::close();
    }
}

qint64 TSafeFileDevice::readData(char*, qint64) {
    return -1;
}

qint64 TSafeFileDevice::writeData(const char* data, qint64 size) {
    if (!started_ || Failed()) {
        return -1;
    }
    if (size > 0 && !writer_.Write(data, size_t(size))) {
        error_ = writer_.Error() != 0 ? writer_.Error() : EIO;
        return -1;
    }
    return size;
}
