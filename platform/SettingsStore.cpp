#include "platform/SettingsStore.h"

#include <QSettings>
#include <limits>

static const char kOrganisation[] = "Orrendale";
static const char kSection[] = "Tavenor 3";

TSettingsStore::TSettingsStore()
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                            QString::fromLatin1(kOrganisation),
                                            QString::fromLatin1(kSection))) {
    // Only the user's own file counts: a maker-wide or system-wide file must not be able to set
    // which files are protected, or empty the type lists.
    settings_->setFallbacksEnabled(false);
}

TSettingsStore::~TSettingsStore() {
    settings_->sync();
}

void TSettingsStore::SetFolder(const QString& folder) {
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

QString TSettingsStore::ReadString(const QString& name, const QString& def) const {
    const QVariant v = settings_->value(name);
    if (!v.isValid()) {
        return def;
    }
    return v.toString();
}

int TSettingsStore::ReadInteger(const QString& name, int def) const {
    const QVariant v = settings_->value(name);
    if (!v.isValid()) {
        return def;
    }
    return ParseDecimalInt(v.toString(), def);
}

bool TSettingsStore::ReadBool(const QString& name, bool def) const {
    return ReadInteger(name, def ? 1 : 0) != 0;
}

bool TSettingsStore::ValueExists(const QString& name) const {
    return settings_->contains(name);
}

void TSettingsStore::WriteString(const QString& name, const QString& value) {
    settings_->setValue(name, value);
}

void TSettingsStore::WriteInteger(const QString& name, int value) {
    settings_->setValue(name, QString::number(value));
}

void TSettingsStore::WriteBool(const QString& name, bool value) {
    settings_->setValue(name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TSettingsStore::Flush() {
    settings_->sync();
}

int ParseDecimalInt(const QString& text, int def) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    if (i == text.size()) {
        return def;
    }
    long long value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') {
            return def;
        }
        value = value * 10 + (c - u'0');
        if (value > 2147483648LL) {
            return def;
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) {
        return def;
    }
    return static_cast<int>(value);
}
