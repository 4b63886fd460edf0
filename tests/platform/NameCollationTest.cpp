/*
 * Checks CompareNames, a three-way comparison of file names giving -1, 0 or 1, and NameOrder,
 * which returns the indices of a name list in sorted order. The comparison follows QLocale's
 * default locale and ignores case, and the exact text breaks ties between names that are equal
 * apart from case. DefaultLocale pins that locale for the length of one scope, so each test's
 * results do not depend on the machine's settings.
 */
#include "platform/NameCollation.h"
#include "tests/support/TestFiles.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

// Pins the default locale for one test and puts the previous one back.
class DefaultLocale {
public:
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    // saved_ is default-constructed before the constructor body calls setDefault, so it holds the
    // locale that was in force before, and the destructor puts that one back.
    ~DefaultLocale() { QLocale::setDefault(saved_); }

private:
    QLocale saved_;
};

// A fixed English locale, so the expected orders do not depend on where the test runs.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

} // namespace

TEST(NameCollation, PairsInEnglish) {
    DefaultLocale pinned(kEnglish);
    struct Case {
        const char* A;
        const char* B;
        int Expected;
    };
    // The empty name sorts before "a", and for names that differ only in case the uppercase one
    // comes first.
    const Case cases[] = {
        {"a.JPG", "C.png", -1},        {"C.png", "a.JPG", 1}, {"b.txt", "a.JPG", 1},
        {"\xC3\x84.jpg", "b.jpg", -1}, // A with diaeresis sorts with A, before b
        {"B.jpg", "b.jpg", -1},        {"b.jpg", "B.jpg", 1}, // equal ignoring case: exact text
                                                              // decides
        {"x.jpg", "x.jpg", 0},         {"", "a", -1},
    };
    for (const Case& c : cases) {
        // The names are given as UTF-8 bytes, so they are decoded before the comparison.
        EXPECT_EQ(CompareNames(QString::fromUtf8(c.A), QString::fromUtf8(c.B)), c.Expected)
            << c.A << " vs " << c.B;
    }
}

TEST(NameCollation, FollowsTheDefaultLocale) {
    {
        DefaultLocale pinned(kEnglish);
        EXPECT_EQ(CompareNames(QString::fromUtf8("\xC3\xA4"), QStringLiteral("b")), -1);
    }
    {
        DefaultLocale pinned(QLocale::c());
        // The C locale orders by character code, still ignoring case.
        EXPECT_EQ(CompareNames(QString::fromUtf8("\xC3\xA4"), QStringLiteral("b")), 1);
        // In character-code order 'B' comes before 'a', so -1 here shows that case is still
        // ignored.
        EXPECT_EQ(CompareNames(QStringLiteral("a"), QStringLiteral("B")), -1);
    }
}

TEST(NameCollation, OrderAgreesWithPairwiseComparison) {
    // Duplicates, the empty name, control and punctuation characters and digit runs are all
    // included, so the order has to stay consistent on odd input as well.
    const QStringList names = {
        "b.jpg",   "B.jpg",    "a.JPG",   "C.png",  QString::fromUtf8("\xC3\x84.jpg"),
        "x|y.jpg", "n\nl.jpg", "c:d.jpg", ".h.jpg", "10.jpg",
        "9.jpg",   "",         "a.JPG"};
    for (const QLocale& locale : {kEnglish, QLocale::c()}) {
        DefaultLocale pinned(locale);
        const std::vector<int> order = NameOrder(names);
        // One index per name, duplicates included.
        ASSERT_EQ(order.size(), static_cast<size_t>(names.size()));
        for (size_t i = 1; i < order.size(); ++i) {
            // Only neighbours are checked; equal names compare as 0, which is why the test allows
            // less-or-equal.
            EXPECT_LE(CompareNames(names[order[i - 1]], names[order[i]]), 0)
                << locale.name().toStdString() << ": " << names[order[i - 1]].toStdString()
                << " before " << names[order[i]].toStdString();
        }
    }
}
