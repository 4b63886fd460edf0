#include "platform/SettingsStore.h"

#include "platform/FileIo.h"
#include "platform/PlatformLimits.h"
#include "platform/RawNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVariant>
#include <cstring>
#include <limits>

static const char kOrganisation[] = "Orrendale";
static const char kSection[] = "Tavenor 3";

struct TSettingsStore::TShared {
    QString Path;
    QMap<QString, QVariant> Values;
    bool Dirty = false;
    int Users = 0;
};

namespace {

QString& Folder() {
    static QString folder;
    return folder;
}

QHash<QString, TSettingsStore::TShared*>& SharedStores() {
    static QHash<QString, TSettingsStore::TShared*> stores;
    return stores;
}

// The file's lines as far as they are taken: at most kSettingsMaxFileBytes are read, a line
// longer than kSettingsMaxLineBytes is skipped without being held, and a line cut off by that
// limit is dropped. Empty when there is no regular file to read.
QByteArray ReadBounded(const QString& path) {
    TInputFile in;
    if (!in.Open(path)) {
        return QByteArray();
    }
    const uint64_t size = std::min<uint64_t>(in.Size(), uint64_t(kSettingsMaxFileBytes));
    constexpr size_t kChunk = 64 * 1024;
    QByteArray chunk(qsizetype(kChunk), Qt::Uninitialized);
    QByteArray out;
    QByteArray line;
    bool skipping = false;
    uint64_t pos = 0;
    while (pos < size) {
        const size_t n = size_t(std::min<uint64_t>(kChunk, size - pos));
        if (!in.Read(chunk.data(), n)) {
            return out; // the file shrank: what was read whole stays
        }
        pos += n;
        const char* p = chunk.constData();
        const char* end = p + n;
        while (p < end) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            const char* stop = nl != nullptr ? nl : end;
            if (!skipping) {
                if (line.size() + (stop - p) > kSettingsMaxLineBytes) {
                    skipping = true;
                    line.clear();
                } else {
                    line.append(p, stop - p);
                }
            }
            if (nl == nullptr) {
                break;
            }
            if (!skipping) {
                out += line;
                out += '\n';
            }
            line.clear();
            skipping = false;
            p = nl + 1;
        }
    }
    if (!skipping && size == in.Size()) {
        out += line;
    }
    return out;
}

// The values of a settings file's bytes, as the INI format reads them.
QMap<QString, QVariant> ParseValues(const QByteArray& bytes) {
    QMap<QString, QVariant> values;
    QTemporaryDir dir;
    if (bytes.isEmpty() || !dir.isValid()) {
        return values;
    }
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        return values;
    }
    file.close();
    const QSettings settings(path, QSettings::IniFormat);
    for (const QString& key : settings.allKeys()) {
        values.insert(key, settings.value(key));
    }
    return values;
}

// The bytes of an INI file holding these values; false when they could not be made.
bool FormatValues(const QMap<QString, QVariant>& values, QByteArray& bytes) {
    QTemporaryDir dir;
    if (!dir.isValid()) {
        return false;
    }
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    {
        QSettings settings(path, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            settings.setValue(it.key(), it.value());
        }
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            return false;
        }
    }
    QFile file(path);
    if (!file.exists()) {
        bytes.clear();
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    bytes = file.readAll();
    return true;
}

bool HoldsLineBreakOrNul(const QString& text) {
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) ||
           text.contains(QChar(0));
}

bool MayBePath(const QString& text) {
    return !HoldsLineBreakOrNul(text) && size_t(text.size()) <= kMaxPathBytes &&
           size_t(QFile::encodeName(text).size()) <= kMaxPathBytes;
}

} // namespace

TSettingsStore::TSettingsStore() {
    const QString path = FilePath();
    TShared*& shared = SharedStores()[path];
    if (shared == nullptr) {
        shared = new TShared;
        shared->Path = path;
        shared->Values = ParseValues(ReadBounded(path));
    }
    ++shared->Users;
    shared_ = shared;
}

TSettingsStore::~TSettingsStore() {
    Flush();
    if (--shared_->Users == 0) {
        SharedStores().remove(shared_->Path);
        delete shared_;
    }
}

void TSettingsStore::SetFolder(const QString& folder) {
    Folder() = folder;
}

QString TSettingsStore::FilePath() {
    QString folder = Folder();
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    }
    return folder + QLatin1Char('/') + QLatin1String(kOrganisation) + QLatin1Char('/') +
           QLatin1String(kSection) + QStringLiteral(".ini");
}

QString TSettingsStore::ReadString(const QString& name, const QString& def) const {
    const QVariant v = shared_->Values.value(name);
    if (!v.isValid()) {
        return def;
    }
    return v.toString();
}

QString TSettingsStore::ReadPath(const QString& name) const {
    const QString path = ReadString(name, QString());
    return MayBePath(path) ? path : QString();
}

QString TSettingsStore::ReadFolderLines(const QString& name) const {
    const QString text = ReadString(name, QString());
    QString kept;
    int count = 0;
    bool changed = false;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = pos;
        while (end < text.size() && text[end] != QLatin1Char('\r') &&
               text[end] != QLatin1Char('\n')) {
            ++end;
        }
        const QStringView line = QStringView(text).mid(pos, end - pos);
        pos = end;
        if (pos < text.size() && text[pos] == QLatin1Char('\r')) {
            ++pos;
        }
        if (pos < text.size() && text[pos] == QLatin1Char('\n')) {
            ++pos;
        }
        if (count == kSettingsMaxFolders || !MayBePath(line.toString())) {
            changed = true;
            continue;
        }
        ++count;
        kept += line;
        kept += QStringLiteral("\r\n");
    }
    return changed ? kept : text;
}

int TSettingsStore::ReadInteger(const QString& name, int def) const {
    const QVariant v = shared_->Values.value(name);
    if (!v.isValid()) {
        return def;
    }
    return ParseDecimalInt(v.toString(), def);
}

bool TSettingsStore::ReadBool(const QString& name, bool def) const {
    return ReadInteger(name, def ? 1 : 0) != 0;
}

bool TSettingsStore::ValueExists(const QString& name) const {
    return shared_->Values.contains(name);
}

void TSettingsStore::WriteString(const QString& name, const QString& value) {
    shared_->Values.insert(name, value);
    shared_->Dirty = true;
}

void TSettingsStore::WriteInteger(const QString& name, int value) {
    WriteString(name, QString::number(value));
}

void TSettingsStore::WriteBool(const QString& name, bool value) {
    WriteString(name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TSettingsStore::Flush() {
    if (!shared_->Dirty) {
        return true;
    }
    QByteArray bytes;
    if (!FormatValues(shared_->Values, bytes) ||
        !QDir().mkpath(QFileInfo(shared_->Path).absolutePath()) ||
        !WriteFileSafely(shared_->Path, bytes.constData(), size_t(bytes.size()))) {
        return false;
    }
    shared_->Dirty = false;
    return true;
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
