#pragma once
// Colours as the settings and the slideshow format store them: 0x00BBGGRR, red in the lowest
// byte. The high byte is ignored, so a stored system-colour value reads as the colour of its low
// bytes.
#include <QColor>
#include <cstdint>

inline QColor ColorFromTColor(uint32_t color) {
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

inline uint32_t TColorFromColor(const QColor& color) {
    return uint32_t(color.red()) | uint32_t(color.green()) << 8 | uint32_t(color.blue()) << 16;
}
