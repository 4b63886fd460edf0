#include "imagepack/SharedBitmap.h"

void TSharedBitmap::SetImage(QImage image) {
    image_ = std::move(image);
    ++generation_;
    emit Changed();
}

void TSharedBitmap::Clear() {
    SetImage(QImage());
}
