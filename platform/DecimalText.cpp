#include "platform/DecimalText.h"

#include <QLocale>

#include <cmath>

std::optional<double> ParseDecimalText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    bool ok = false;
    double value = QLocale().toDouble(trimmed, &ok);
    if (!ok) {
        value = QLocale::c().toDouble(trimmed, &ok);
    }
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

double DecimalTextOrZero(const QString& text) {
    return ParseDecimalText(text).value_or(0.0);
}

double ReduceAngle(double degrees) {
    if (!std::isfinite(degrees)) {
        return 0;
    }
    const double reduced = std::fmod(degrees, 360.0);
    return reduced == 0 ? 0.0 : reduced; // no negative zero
}
