/*
 * Checks parsing and handling of decimal text typed by the user. ParseDecimalText tries the
 * default locale, then the C locale, and rejects anything that is not wholly a finite number;
 * DecimalTextOrZero gives 0 where that parse fails. ReduceAngle keeps an angle inside (-360, 360)
 * with its sign. ScaleDecimalText moves the decimal point by a shift within the typed digits and
 * reports whether the result is zero and whether it fits in 64 bits.
 */
#include "platform/DecimalText.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Pins the default locale for one test and puts the previous one back.
class TScopedLocale {
public:
    explicit TScopedLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~TScopedLocale() { QLocale::setDefault(previous_); }

private:
    // Default-constructed, so it captures the default locale before the constructor body replaces
    // it, since members are built before the body runs.
    QLocale previous_;
};

} // namespace

TEST(DecimalText, ReadsTheUserLocaleThenTheCLocale) {
    struct Case {
        QLocale::Language Language;
        QLocale::Territory Territory;
        const char* Text;
        std::optional<double> Expected;
    } cases[] = {
        {QLocale::English, QLocale::UnitedStates, "12.5", 12.5},
        {QLocale::English, QLocale::UnitedStates, " -90 ", -90.0},
        {QLocale::English, QLocale::UnitedStates, "0.00", 0.0},
        {QLocale::English, QLocale::UnitedStates, "1e3", 1000.0},
        {QLocale::German, QLocale::Germany, "1,5", 1.5},
        {QLocale::German, QLocale::Germany, "1.5", 1.5}, // the C locale's reading
        {QLocale::German, QLocale::Germany, "-0,25", -0.25},
        {QLocale::English, QLocale::UnitedStates, "", std::nullopt},
        {QLocale::English, QLocale::UnitedStates, "   ", std::nullopt},
        {QLocale::English, QLocale::UnitedStates, "abc", std::nullopt},
        {QLocale::English, QLocale::UnitedStates, "12abc", std::nullopt},
        {QLocale::English, QLocale::UnitedStates, "inf", std::nullopt},
        {QLocale::English, QLocale::UnitedStates, "-inf", std::nullopt},
        {QLocale::English, QLocale::UnitedStates, "nan", std::nullopt},
        {QLocale::English, QLocale::UnitedStates, "1e400", std::nullopt},
        {QLocale::English, QLocale::UnitedStates, "-1e400", std::nullopt},
        {QLocale::German, QLocale::Germany, "inf", std::nullopt},
    };
    for (const Case& c : cases) {
        // Each row sets its own locale, which is restored at the end of the loop body.
        TScopedLocale locale(QLocale(c.Language, c.Territory));
        const std::optional<double> got = ParseDecimalText(QString::fromUtf8(c.Text));
        EXPECT_EQ(got.has_value(), c.Expected.has_value()) << c.Text;
        if (got && c.Expected) {
            EXPECT_DOUBLE_EQ(*got, *c.Expected) << c.Text;
        }
        // Every rejected row reads as 0 here, including infinities and 1e400, which overflows a
        // double.
        EXPECT_DOUBLE_EQ(DecimalTextOrZero(QString::fromUtf8(c.Text)), c.Expected.value_or(0.0))
            << c.Text;
    }
}

// The sign follows the input, as with std::fmod: -450 gives -90, not 270. Infinity and NaN, for
// which fmod gives NaN, come back as 0, and -360 must give plain 0, not negative zero.
TEST(DecimalText, AnglesAreReducedModulo360) {
    struct Case {
        double In;
        double Out;
    } cases[] = {
        {0, 0},
        {90, 90},
        {-90, -90},
        {360, 0},
        {-360, 0},
        {450, 90},
        {-450, -90},
        {720.5, 0.5},
        {1e300, std::fmod(1e300, 360.0)},
        {-1e300, std::fmod(-1e300, 360.0)},
        {std::numeric_limits<double>::infinity(), 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        const double r = ReduceAngle(c.In);
        EXPECT_DOUBLE_EQ(r, c.Out) << c.In;
        EXPECT_GT(r, -360.0);
        EXPECT_LT(r, 360.0);
        EXPECT_FALSE(std::signbit(r) && r == 0) << "negative zero for " << c.In;
    }
}

// Value is the number times 10^Shift, truncated toward zero: 2.0019 with shift 3 is 2001.9 and
// gives 2001, while -2.0019 gives -2001. A shift of -1 divides, so 12 gives 1. Zero is set only
// when every typed digit is zero, so 0.0006 gives Value 0 with Zero false. Fits turns false past
// INT64_MAX, as with 9223372036854775808 or 1e18 shifted by one, while a huge negative exponent
// just gives 0.
TEST(DecimalText, ScaledFromTheTypedDigits) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    struct Case {
        const QLocale* Locale;
        const char* Text;
        int Shift;
        bool Number;
        bool Zero;
        bool Fits;
        int64_t Value;
    } cases[] = {
        {&us, "64.1", 3, true, false, true, 64100},
        {&us, "2.0019", 3, true, false, true, 2001},
        {&us, "-2.0019", 3, true, false, true, -2001},
        {&us, "0.0006", 3, true, false, true, 0},
        {&us, "000.000", 3, true, true, true, 0},
        {&us, "12", -1, true, false, true, 1},
        {&us, "9223372036854775807", 0, true, false, true, INT64_MAX},
        {&us, "9223372036854775808", 0, true, false, false, 0},
        {&us, "1e18", 1, true, false, false, 0},
        {&us, "123e-2", 0, true, false, true, 1},
        {&us, "5e-1000000000000", 3, true, false, true, 0},
        {&de, "1,25", 2, true, false, true, 125},
        {&de, "1.25", 2, false, false, false, 0}, // "." groups digits there
        {&us, "1,25", 2, false, false, false, 0},
        {&us, "", 0, false, false, false, 0},
        {&us, "-", 0, false, false, false, 0},
        {&us, ".", 0, false, false, false, 0},
        {&us, "1.2.3", 0, false, false, false, 0},
        {&us, "--1", 0, false, false, false, 0},
        {&us, "1e+", 0, false, false, false, 0},
        {&us, "inf", 0, false, false, false, 0},
        {&us, "0x10", 0, false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        const std::optional<TScaledDecimal> got =
            ScaleDecimalText(QString::fromUtf8(c.Text), *c.Locale, c.Shift);
        ASSERT_EQ(got.has_value(), c.Number);
        if (got) {
            EXPECT_EQ(got->Zero, c.Zero);
            EXPECT_EQ(got->Fits, c.Fits);
            // Value is checked only for rows that fit.
            if (c.Fits) {
                EXPECT_EQ(got->Value, c.Value);
            }
        }
    }
}
