#pragma once
// Numbers a user types into a free-text box ("Rotate other", the print dialog's sizes): read in
// the user's locale first and then in the C locale, so both "1,5" and "1.5" work in a German
// session. What is not a finite number counts as no number at all.
#include <QString>

#include <cstdint>
#include <optional>

class QLocale;

// The number in `text` (blanks around it ignored); none when the text is no number, or is one
// that is not finite ("inf", "nan", "1e400").
std::optional<double> ParseDecimalText(const QString& text);
// The same with 0 for text that is no number.
double DecimalTextOrZero(const QString& text);
// An angle in degrees brought into (-360, 360) by the remainder of a division by 360, so a huge
// typed angle turns as its remainder does and converts to an integer without overflow. A value
// that is not finite gives 0.
double ReduceAngle(double degrees);

// A decimal number as `locale` writes it (its digits, decimal point and signs, an optional
// exponent; no group separators), multiplied by ten to the power `shift` and truncated towards
// zero. Worked out on the typed digits themselves, so no binary fraction shifts the result across
// a whole number: "64.1" shifted by 3 is 64100 and "2.0019" is 2001.
struct TScaledDecimal {
    bool Zero = true;  // every digit typed is 0
    bool Fits = false; // the truncated value fits Value
    int64_t Value = 0;
};
// None when the text (blanks around it ignored) is no such number.
std::optional<TScaledDecimal> ScaleDecimalText(const QString& text, const QLocale& locale,
                                               int shift);
