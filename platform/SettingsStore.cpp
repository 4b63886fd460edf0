#include "platform/SettingsStore.h"

#include "platform/FileIo.h"
#include "platform/IniText.h"
#include "platform/PlatformLimits.h"
#include "platform/RawNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <cerrno>
#include <limits>
#include <unistd.h>

static const char kOrganisation[] = "Orrendale";
static const char kSection[] = "Tavenor 3";

struct TSettingsStore::TShared {
    QString Path;
    TIniValues Values;
    // Keys whose line in the file was too long to read: the file is written again only once each
    // of them has a value of this run, so no value is lost that was never read.
    QSet<QString> Unread;
    // The file was not read whole (it could not be opened or read, was too large, or is not
    // settings through and through): the run goes on with defaults and the file stays as it is.
    bool KeepFile = false;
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

// Reads the settings file into `shared`, in memory and within the limits of PlatformLimits.h.
void Load(TSettingsStore::TShared& shared) {
    TInputFile in;
    if (!in.Open(shared.Path)) {
        // No file yet (the first run) is the only reason to write one afresh.
        shared.KeepFile = in.Error() != ENOENT && in.Error() != ENOTDIR;
        return;
    }
    if (in.Size() > uint64_t(kSettingsMaxFileBytes)) {
        shared.KeepFile = true;
        return;
    }
    TIniReader reader(kSettingsMaxLineBytes, kSettingsMaxHeldBytes);
    constexpr size_t kChunk = 64 * 1024;
    QByteArray chunk(qsizetype(kChunk), Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const ssize_t n = ::read(in.Fd(), chunk.data(), kChunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 || (total += n) > kSettingsMaxFileBytes) {
            shared.KeepFile = true;
            return;
        }
        if (n == 0) {
            break;
        }
        reader.Feed(chunk.constData(), size_t(n));
    }
    reader.Finish();
    if (reader.Damaged()) {
        shared.KeepFile = true;
        return;
    }
    shared.Values = reader.Values();
    shared.Unread = reader.SkippedKeys();
    // A skipped line whose key is unknown could not be kept apart from the rest on a write.
    shared.KeepFile = reader.SkippedUnknown();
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
        Load(*shared);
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
    const auto it = shared_->Values.constFind(name);
    // A value that is no string (a list, a serialised variant) reads as missing.
    return it == shared_->Values.cend() || !it->IsText ? def : it->Text;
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
    const auto it = shared_->Values.constFind(name);
    return it == shared_->Values.cend() || !it->IsText ? def : ParseDecimalInt(it->Text, def);
}

bool TSettingsStore::ReadBool(const QString& name, bool def) const {
    return ReadInteger(name, def ? 1 : 0) != 0;
}

bool TSettingsStore::ValueExists(const QString& name) const {
    return shared_->Values.contains(name);
}

void TSettingsStore::WriteString(const QString& name, const QString& value) {
    shared_->Values.insert(name, TIniValue{value, true, QByteArray()});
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
    if (shared_->KeepFile) {
        return false;
    }
    for (const QString& key : std::as_const(shared_->Unread)) {
        if (!shared_->Values.contains(key)) {
            return false;
        }
    }
    const QByteArray bytes = FormatIni(shared_->Values);
    if (!QDir().mkpath(QFileInfo(shared_->Path).absolutePath()) ||
        !WriteFileSafely(shared_->Path, bytes.constData(), size_t(bytes.size()))) {
        return false;
    }
    shared_->Unread.clear();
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
