#pragma once
// The 24-bit picture the writers store: any QImage as Format_RGB888, transparent parts composed
// over white or the given background (the formats written here keep no alpha channel).
#include <QImage>

QImage FlattenToRgb888(const QImage& image, QRgb background = 0xFFFFFFFF);
