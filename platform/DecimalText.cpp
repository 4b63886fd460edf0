#include "platform/DecimalText.h"

#include <QLocale>

#include <cmath>
#include <limits>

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

namespace {

// The text with the locale's symbols as ASCII ("-", "+", ".", "e" and the digits 0 to 9); none
// when it holds anything else.
std::optional<QByteArray> AsciiNumber(const QString& text, const QLocale& locale) {
    const QString point = locale.decimalPoint();
    const QString minus = locale.negativeSign();
    const QString plus = locale.positiveSign();
    const QString exponent = locale.exponential();
    QByteArray out;
    for (qsizetype i = 0; i < text.size();) {
        const QStringView rest = QStringView(text).mid(i);
        const auto symbol = [&](const QString& s) {
            return !s.isEmpty() && rest.startsWith(s, Qt::CaseInsensitive);
        };
        if (symbol(point)) {
            out += '.';
            i += point.size();
        } else if (symbol(minus)) {
            out += '-';
            i += minus.size();
        } else if (symbol(plus)) {
            out += '+';
            i += plus.size();
        } else if (symbol(exponent)) {
            out += 'e';
            i += exponent.size();
        } else if (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')) {
            out += char(text[i].unicode());
            ++i;
        } else if (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E')) {
            out += 'e';
            ++i;
        } else if (text[i].isDigit()) {
            out += char('0' + text[i].digitValue());
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

} // namespace

std::optional<TScaledDecimal> ScaleDecimalText(const QString& text, const QLocale& locale,
                                               int shift) {
    const std::optional<QByteArray> ascii = AsciiNumber(text.trimmed(), locale);
    if (!ascii) {
        return std::nullopt;
    }
    // [sign] digits [. digits] [e [sign] digits], with at least one digit before the exponent.
    const QByteArray& s = *ascii;
    qsizetype i = 0;
    const auto sign = [&] {
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
            return s[i++] == '-';
        }
        return false;
    };
    const auto digits = [&] {
        const qsizetype start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ++i;
        }
        return s.mid(start, i - start);
    };
    const bool negative = sign();
    QByteArray mantissa = digits();
    int64_t point = mantissa.size(); // the decimal point's place in the mantissa's digits
    if (i < s.size() && s[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa.isEmpty()) {
        return std::nullopt;
    }
    if (i < s.size() && s[i] == 'e') {
        ++i;
        const bool negativeExponent = sign();
        const QByteArray exponent = digits();
        if (exponent.isEmpty()) {
            return std::nullopt;
        }
        // Past a few thousand places every digit falls on one side of the point; the clamp
        // keeps the sum far from overflow.
        int64_t e = 0;
        for (const char c : exponent) {
            e = std::min<int64_t>(e * 10 + (c - '0'), 1000000);
        }
        point += negativeExponent ? -e : e;
    }
    if (i != s.size()) {
        return std::nullopt;
    }
    point += shift;
    TScaledDecimal result;
    result.Fits = true;
    for (qsizetype k = 0; k < mantissa.size(); ++k) {
        result.Zero = result.Zero && mantissa[k] == '0';
    }
    // The whole part: the digits before the point, and zeros for a point past the last digit.
    for (int64_t k = 0; k < point && result.Fits; ++k) {
        const int digit = k < mantissa.size() ? mantissa[qsizetype(k)] - '0' : 0;
        if (result.Value > (std::numeric_limits<int64_t>::max() - digit) / 10) {
            result.Fits = false;
            result.Value = 0;
        } else {
            result.Value = result.Value * 10 + digit;
        }
        if (result.Value == 0 && k >= mantissa.size()) {
            break; // only zeros remain
        }
    }
    if (negative) {
        result.Value = -result.Value;
    }
    return result;
}
