#include "app/BinSort.h"

#include "platform/NameCollation.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <numeric>
#include <optional>

namespace {

template <typename T> int ThreeWay(const T& a, const T& b) {
    return (b < a) - (a < b);
}

int Sign(int v) {
    return (v > 0) - (v < 0);
}

// A text prepared once for the locale's case-blind order. The C locale has no usable sort keys
// (they would keep case), so there the case-folded text is compared as it stands.
struct TTextKey {
    std::optional<QCollatorSortKey> Sort;
    QString Folded;
};

bool UsesSortKeys(const QCollator& collator) {
    return collator.locale().language() != QLocale::C;
}

TTextKey MakeTextKey(const QString& text, const QCollator& collator, bool sortKeys) {
    TTextKey key;
    if (sortKeys) {
        key.Sort.emplace(collator.sortKey(text));
    } else {
        key.Folded = text.toCaseFolded();
    }
    return key;
}

int CompareTextKeys(const TTextKey& a, const TTextKey& b) {
    if (a.Sort) {
        return Sign(a.Sort->compare(*b.Sort));
    }
    return Sign(a.Folded.compare(b.Folded, Qt::CaseSensitive));
}

// Date and type texts: a to z folded to upper case, everything else by code unit, so "?" sorts
// after every real date.
QString FoldAsciiLetters(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) {
            c = QChar(c.unicode() - 0x20);
        }
    }
    return out;
}

// Everything a sort compares, built once per record.
struct TRecordKeys {
    TTextKey Primary; // name, extension or folder+name, for the text keys
    TTextKey Path;    // folder+name: the tie-break
    QString Ascii;    // date or type, folded
};

TRecordKeys MakeKeys(const TFileRecord& r, int key, const QCollator& collator, bool sortKeys) {
    TRecordKeys k;
    k.Path = MakeTextKey(r.Folder + r.Name, collator, sortKeys);
    switch (key) {
    case kBinSortName:
        k.Primary = MakeTextKey(r.Name, collator, sortKeys);
        break;
    case kBinSortExtension:
        k.Primary = MakeTextKey(BinExtension(r.Name), collator, sortKeys);
        break;
    case kBinSortDate:
        k.Ascii = FoldAsciiLetters(r.Date);
        break;
    case kBinSortType:
        k.Ascii = FoldAsciiLetters(r.Type);
        break;
    default:
        break;
    }
    return k;
}

int CompareByKey(const TFileRecord& a, const TRecordKeys& ka, const TFileRecord& b,
                 const TRecordKeys& kb, int key) {
    switch (key) {
    case kBinSortName:
    case kBinSortExtension:
        return CompareTextKeys(ka.Primary, kb.Primary);
    case kBinSortSize:
        return ThreeWay(a.Size, b.Size);
    case kBinSortDate:
    case kBinSortType:
        return Sign(ka.Ascii.compare(kb.Ascii, Qt::CaseSensitive));
    case kBinSortWidth:
        return ThreeWay(a.Width, b.Width);
    case kBinSortHeight:
        return ThreeWay(a.Height, b.Height);
    case kBinSortColors:
        return ThreeWay(a.Colors, b.Colors);
    case kBinSortCRC:
        return ThreeWay(a.CRC, b.CRC);
    case kBinSortDir:
        return CompareTextKeys(ka.Path, kb.Path);
    default:
        return 0;
    }
}

int CompareWithKeys(const TFileRecord& a, const TRecordKeys& ka, const TFileRecord& b,
                    const TRecordKeys& kb, int sortMode) {
    const int key = BinSortKeyOf(sortMode);
    int c = CompareByKey(a, ka, b, kb, key);
    if (c == 0) {
        c = CompareTextKeys(ka.Path, kb.Path);
    }
    // c is -1, 0 or 1, so negating it is always defined.
    return sortMode < 0 ? -c : c;
}

} // namespace

int BinSortKeyOf(int sortMode) {
    if (sortMode < 0) {
        // -INT_MIN does not exist; such a mode names no key anyway.
        return sortMode < -kBinSortDir ? -1 : -sortMode;
    }
    return sortMode;
}

QString BinExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

int CompareFileRecords(const TFileRecord& a, const TFileRecord& b, int sortMode) {
    const QCollator& collator = NameCollator();
    const bool sortKeys = UsesSortKeys(collator);
    const int key = BinSortKeyOf(sortMode);
    return CompareWithKeys(a, MakeKeys(a, key, collator, sortKeys), b,
                           MakeKeys(b, key, collator, sortKeys), sortMode);
}

int CompareGroupedRecords(const TFileRecord& a, const TFileRecord& b, int sortMode) {
    const int byGroup = ThreeWay(a.Group, b.Group);
    return byGroup != 0 ? byGroup : CompareFileRecords(a, b, sortMode);
}

bool SameGroupValue(const TFileRecord& a, const TFileRecord& b, int key) {
    switch (key) {
    case kBinSortName:
        return a.Name == b.Name;
    case kBinSortExtension:
        return BinExtension(a.Name) == BinExtension(b.Name);
    case kBinSortSize:
        return a.Size == b.Size;
    case kBinSortDate:
        return a.Date == b.Date;
    case kBinSortWidth:
        return a.Width == b.Width;
    case kBinSortHeight:
        return a.Height == b.Height;
    case kBinSortColors:
        return a.Colors == b.Colors;
    case kBinSortType:
        return a.Type == b.Type;
    case kBinSortCRC:
        // An unread CRC is 0 like an empty file's: it must not make the two look like copies.
        return a.CRC == b.CRC && !a.CRCPending && !b.CRCPending && !a.CRCUnreadable &&
               !b.CRCUnreadable;
    case kBinSortDir:
        return a.Folder == b.Folder;
    default:
        return false;
    }
}

namespace {

// What the sort compares first, kept inline so most comparisons touch no string: numbers in an
// order-keeping unsigned form, texts by their first twelve code units.
struct TSortItem {
    uint64_t P[3];
    uint32_t Index;
};

void PackText(const QString& text, uint64_t (&p)[3]) {
    const qsizetype n = std::min<qsizetype>(text.size(), 12);
    p[0] = p[1] = p[2] = 0;
    for (qsizetype i = 0; i < n; ++i) {
        p[i / 4] |= uint64_t(text[i].unicode()) << (48 - 16 * (i % 4));
    }
}

uint64_t SignedKey(int64_t v) {
    return uint64_t(v) ^ (uint64_t(1) << 63);
}

int ComparePacked(const TSortItem& a, const TSortItem& b) {
    for (int i = 0; i < 3; ++i) {
        if (a.P[i] != b.P[i]) {
            return a.P[i] < b.P[i] ? -1 : 1;
        }
    }
    return 0;
}

} // namespace

void SortBinRecords(TFileRecordList& records, int sortMode, bool grouped) {
    if (sortMode == 0 || records.empty()) {
        return;
    }
    const int key = BinSortKeyOf(sortMode);
    const bool descending = sortMode < 0;
    const QCollator& collator = NameCollator();
    const bool sortKeys = UsesSortKeys(collator);
    const size_t n = records.size();
    // The full primary text of each record, where the packed head may not decide.
    std::vector<TTextKey> texts;
    std::vector<QString> ascii;
    std::vector<TSortItem> items(n);
    const bool textKey = key == kBinSortName || key == kBinSortExtension || key == kBinSortDir;
    const bool asciiKey = key == kBinSortDate || key == kBinSortType;
    if (textKey) {
        texts.reserve(n);
    } else if (asciiKey) {
        ascii.reserve(n);
    }
    for (size_t i = 0; i < n; ++i) {
        TFileRecord& r = *records[i];
        r.Group = kNoGroup;
        TSortItem& it = items[i];
        it.Index = uint32_t(i);
        it.P[0] = it.P[1] = it.P[2] = 0;
        if (textKey) {
            const QString text = key == kBinSortName        ? r.Name
                                 : key == kBinSortExtension ? BinExtension(r.Name)
                                                            : r.Folder + r.Name;
            texts.push_back(MakeTextKey(text, collator, sortKeys));
            if (!sortKeys) {
                PackText(texts.back().Folded, it.P);
            }
        } else if (asciiKey) {
            ascii.push_back(FoldAsciiLetters(key == kBinSortDate ? r.Date : r.Type));
            PackText(ascii.back(), it.P);
        } else {
            switch (key) {
            case kBinSortSize:
                it.P[0] = SignedKey(r.Size);
                break;
            case kBinSortWidth:
                it.P[0] = SignedKey(r.Width);
                break;
            case kBinSortHeight:
                it.P[0] = SignedKey(r.Height);
                break;
            case kBinSortColors:
                it.P[0] = SignedKey(r.Colors);
                break;
            case kBinSortCRC:
                it.P[0] = r.CRC;
                break;
            default:
                break;
            }
        }
    }
    auto primary = [&](const TSortItem& a, const TSortItem& b) {
        const int c = ComparePacked(a, b);
        if (c != 0) {
            return c;
        }
        if (textKey) {
            return CompareTextKeys(texts[a.Index], texts[b.Index]);
        }
        if (asciiKey) {
            return Sign(ascii[a.Index].compare(ascii[b.Index], Qt::CaseSensitive));
        }
        return 0;
    };
    // Descending order negates the comparison, so records the keys call equal keep their order.
    std::stable_sort(items.begin(), items.end(), [&](const TSortItem& a, const TSortItem& b) {
        return (descending ? primary(b, a) : primary(a, b)) < 0;
    });
    // Runs of equal keys are ordered by folder and name; those keys are built only for them.
    if (key != kBinSortDir) {
        std::vector<TTextKey> paths(n);
        for (size_t from = 0; from < n;) {
            size_t to = from + 1;
            while (to < n && primary(items[from], items[to]) == 0) {
                ++to;
            }
            if (to - from > 1) {
                for (size_t j = from; j < to; ++j) {
                    const TFileRecord& r = *records[items[j].Index];
                    paths[items[j].Index] = MakeTextKey(r.Folder + r.Name, collator, sortKeys);
                }
                std::stable_sort(items.begin() + std::ptrdiff_t(from),
                                 items.begin() + std::ptrdiff_t(to),
                                 [&](const TSortItem& a, const TSortItem& b) {
                                     const int c = CompareTextKeys(paths[a.Index], paths[b.Index]);
                                     return (descending ? -c : c) < 0;
                                 });
            }
            from = to;
        }
    }
    TFileRecordList sorted;
    sorted.reserve(n);
    for (const TSortItem& it : items) {
        sorted.push_back(std::move(records[it.Index]));
    }
    records = std::move(sorted);
    if (!grouped) {
        return;
    }
    int32_t group = 0;
    bool inRun = false;
    for (size_t i = 0; i + 1 < records.size(); ++i) {
        if (!SameGroupValue(*records[i], *records[i + 1], key)) {
            inRun = false;
        } else if (!inRun) {
            ++group;
            records[i]->Group = group;
            records[i + 1]->Group = group;
            inRun = true;
        } else {
            records[i + 1]->Group = group;
        }
    }
    // Group numbers grow along the sorted list, so ordering by group number and then by the
    // sort order is moving the grouped records ahead while keeping both parts in order.
    std::stable_partition(records.begin(), records.end(),
                          [](const auto& r) { return r->Group != kNoGroup; });
}
