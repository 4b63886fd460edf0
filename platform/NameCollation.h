#pragma once
// The order in which listings show file names: the user's default locale, case ignored, and names
// that the locale calls equal ordered by their exact text, so the order never depends on the
// order the file system returned them in.
#include <QCollator>
#include <QString>
#include <QStringList>
#include <vector>

// A case-insensitive collator of the current default locale (QLocale()). It follows a later
// QLocale::setDefault. Use it from the GUI thread only.
const QCollator& NameCollator();
// The same with numbers compared by value ("img2" before "img10"), as folders are sorted.
const QCollator& NumericNameCollator();

// -1, 0 or 1. 0 only for equal texts.
int CompareNames(const QString& a, const QString& b);
int CompareNames(const QString& a, const QString& b, const QCollator& collator);

// The indices of `names` in name order. Builds one sort key per name, which is much faster than
// comparing through the collator for long lists.
std::vector<int> NameOrder(const QStringList& names);
std::vector<int> NameOrder(const QStringList& names, const QCollator& collator);
