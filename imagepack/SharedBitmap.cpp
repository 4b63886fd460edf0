#include "imagepack/SharedBitmap.h"

#include "platform/SecretBytes.h"

#include <atomic>
#include <new>

namespace {

std::atomic<TImageWipeHook> wipeHook{nullptr};

} // namespace

void WipeImage(QImage& image) {
    // Asking a shared image for its bits would copy them first: only the last holder wipes.
    if (!image.isNull() && image.isDetached()) {
        uchar* bits = image.bits();
        WipeMemory(bits, size_t(image.sizeInBytes()));
        if (const TImageWipeHook hook = wipeHook.load()) {
            hook(bits, image.sizeInBytes());
        }
    }
    image = QImage();
}

void SetImageWipeHook(TImageWipeHook hook) {
    wipeHook = hook;
}

TSharedBitmap::~TSharedBitmap() {
    if (secret_) {
        WipeImage(image_);
        WipeImage(reduced_);
    }
}

const QImage& TSharedBitmap::Image() const {
    if (decodeFull_ && !decoding_) {
        DecodeFull();
    }
    return image_;
}

void TSharedBitmap::DecodeFull() const {
    // A repaint during the decode (its progress) draws the reduced copy, never asks again.
    decoding_ = true;
    QImage full;
    bool ok = false;
    try {
        ok = decodeFull_(full);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    decoding_ = false;
    // Only the picture the copy stands for may take its place: anything else is refused rather
    // than edited or saved in place of the original.
    image_ = ok && full.size() == size_ ? std::move(full) : QImage();
    decodeFull_ = nullptr;
}

QSize TSharedBitmap::Size() const {
    return reduced_.isNull() ? image_.size() : size_;
}

bool TSharedBitmap::HasAlpha() const {
    return reduced_.isNull() ? image_.hasAlphaChannel() : reduced_.hasAlphaChannel();
}

const QImage& TSharedBitmap::Shown(QSize content, QSizeF& extent) const {
    if (!reduced_.isNull() && reduced_.width() >= content.width() &&
        reduced_.height() >= content.height()) {
        extent = QSizeF(size_) * scale_;
        return reduced_;
    }
    const QImage& full = Image();
    extent = QSizeF(full.size());
    return full;
}

void TSharedBitmap::SetImage(QImage image) {
    decodeFull_ = nullptr;
    if (secret_) {
        WipeImage(image_);
        WipeImage(reduced_);
    }
    reduced_ = QImage();
    size_ = QSize();
    image_ = std::move(image);
    ++generation_;
    emit Changed();
}

void TSharedBitmap::SetReduced(QImage reduced, QSize fullSize, double scale,
                               TFullDecode decodeFull) {
    if (secret_) {
        WipeImage(image_);
        WipeImage(reduced_);
    }
    image_ = QImage();
    reduced_ = std::move(reduced);
    size_ = fullSize;
    scale_ = scale;
    decodeFull_ = std::move(decodeFull);
    ++generation_;
    emit Changed();
}

void TSharedBitmap::Clear() {
    SetImage(QImage());
}
