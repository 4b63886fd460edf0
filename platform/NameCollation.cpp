#include "platform/NameCollation.h"

#include <QLocale>
#include <algorithm>
#include <numeric>

namespace {

int Sign(int v) {
    return (v > 0) - (v < 0);
}

// One collator of each kind, built again when the default locale has changed.
const QCollator& CachedCollator(bool numeric) {
    struct TCache {
        QCollator Collator;
        QLocale BuiltFor;
        bool Built = false;
    };
    static TCache caches[2];
    TCache& cache = caches[numeric ? 1 : 0];
    const QLocale locale;
    if (!cache.Built || locale != cache.BuiltFor) {
        cache.Collator = QCollator(locale);
        cache.Collator.setCaseSensitivity(Qt::CaseInsensitive);
        cache.Collator.setNumericMode(numeric);
        cache.Collator.setIgnorePunctuation(false);
        cache.BuiltFor = locale;
        cache.Built = true;
    }
    return cache.Collator;
}

} // namespace

const QCollator& NameCollator() {
    return CachedCollator(false);
}

const QCollator& NumericNameCollator() {
    return CachedCollator(true);
}

int CompareNames(const QString& a, const QString& b) {
    return CompareNames(a, b, NameCollator());
}

int CompareNames(const QString& a, const QString& b, const QCollator& collator) {
    // Some collation back ends answer with any negative or positive number: keep the sign only.
    const int byLocale = Sign(collator.compare(a, b));
    if (byLocale != 0) {
        return byLocale;
    }
    return Sign(a.compare(b, Qt::CaseSensitive));
}

std::vector<int> NameOrder(const QStringList& names) {
    return NameOrder(names, NameCollator());
}

std::vector<int> NameOrder(const QStringList& names, const QCollator& collator) {
    std::vector<int> order(static_cast<size_t>(names.size()));
    std::iota(order.begin(), order.end(), 0);
    // Where the collation back end cannot make case-blind sort keys (the C locale), sort by
    // comparing; it is slower but gives the same order.
    if (collator.locale().language() == QLocale::C ||
        collator.sortKey(QStringLiteral("a")).compare(collator.sortKey(QStringLiteral("B"))) >= 0) {
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            const int c = CompareNames(names[a], names[b], collator);
            return c != 0 ? c < 0 : a < b;
        });
        return order;
    }
    std::vector<QCollatorSortKey> keys;
    keys.reserve(static_cast<size_t>(names.size()));
    for (const QString& name : names) {
        keys.push_back(collator.sortKey(name));
    }
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const int byKey = keys[static_cast<size_t>(a)].compare(keys[static_cast<size_t>(b)]);
        if (byKey != 0) {
            return byKey < 0;
        }
        const int exact = names[a].compare(names[b], Qt::CaseSensitive);
        if (exact != 0) {
            return exact < 0;
        }
        return a < b;
    });
    return order;
}
