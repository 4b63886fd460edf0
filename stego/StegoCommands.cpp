#include "stego/StegoCommands.h"

#include "crypto/Crc.h"
#include "crypto/KnownPasswords.h"
#include "crypto/Password.h"
#include "crypto/PasswordStrength.h"
#include "crypto/ProtectedRecords.h"
#include "imagepack/ImageRead.h"
#include "platform/CodePage.h"
#include "platform/FileIo.h"
#include "platform/FileTimes.h"
#include "platform/RadioGroup.h"
#include "platform/Ui.h"
#include "stego/Stego.h"
#include "stego/StegoAccess.h"
#include "stego/StegoDataForm.h"
#include "stego/StegoImageForm.h"
#include "stego/StegoInsertForm.h"
#include "stego/StegoMsgForm.h"
#include "stego/StegoSaveForm.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <string_view>

namespace {

// A 24-bit copy of the picture on display to work on; false after the error box of a command
// that cannot run on it.
bool LoadedCarrier(TStegoHost& host, QImage& carrier) {
    if (!host.Image || host.Image->isNull()) {
        ShowError(QStringLiteral("No image loaded"));
        return false;
    }
    // A copy: the picture on display keeps its own format (and alpha) until the command changes
    // its pixels.
    carrier =
        host.Image->format() == QImage::Format_RGB888 ? *host.Image : StegoCarrierOf(*host.Image);
    if (!StegoCarrierUsable(carrier)) {
        // Only a picture of more than 2^31 pixels gets here: the keyed draws cannot reach it.
        ShowError(QStringLiteral("Current image is too large for steganographic data"));
        return false;
    }
    return true;
}

void Repaint(TStegoHost& host) {
    if (host.Repaint) {
        host.Repaint();
    }
}

void AddModified(TStegoHost& host) {
    if (host.ModifiedCount) {
        ++*host.ModifiedCount;
    }
}

QString TimeText(const TStegoHost& host, uint64_t fileTime) {
    if (host.FileTimeText) {
        return host.FileTimeText(fileTime);
    }
    int64_t seconds = 0;
    uint32_t ns = 0;
    FileTimeToUnix(fileTime, seconds, ns);
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd  hh:mm:ss"));
}

// The three-line refusal of data larger than the picture's room.
bool FitsOrSays(uint64_t size, int64_t capacity) {
    // Compared in 64 bits before anything is narrowed: a file of 2 GiB or more never wraps into a
    // small size.
    if (size <= uint64_t(std::max<int64_t>(capacity, 0))) {
        return true;
    }
    ShowError(QStringLiteral("Data is too large for selected image\r\rImage capacity: ") +
              QLocale().toString(qlonglong(capacity)) + QStringLiteral("\rData size: ") +
              QLocale().toString(qulonglong(size)));
    return false;
}

// The data to hide, read whole before any pixel changes. False after the error box.
bool ReadInsertData(int type, const QString& name, const QString& text, int64_t capacity,
                    TStegoHeader& header, QByteArray& data) {
    if (type == sdtTextMessage) {
        data = EncodeStoredText(StegoMessageText(text));
        return FitsOrSays(uint64_t(data.size()), capacity);
    }
    TInputFile file;
    if (!file.Open(name)) {
        ShowError(QStringLiteral("Error opening ") + name);
        return false;
    }
    header.SetName(QFileInfo(name).fileName());
    TFileTimes times;
    if (ReadFileTimes(file.Fd(), times)) {
        header.CreationTime = times.CreationTime;
        header.LastAccessTime = times.LastAccessTime;
        header.LastWriteTime = times.LastWriteTime;
    }
    if (!FitsOrSays(file.Size(), capacity)) {
        return false;
    }
    data.resize(qsizetype(file.Size()));
    if (!file.Read(data.data(), size_t(data.size()))) {
        ShowError(QStringLiteral("Error reading ") + name);
        return false;
    }
    return true;
}

} // namespace

void StegoInsert1Click(TStegoHost& host) {
    QImage carrier;
    if (!LoadedCarrier(host, carrier)) {
        return;
    }
    const int64_t capacity = StegoCapacity(carrier);
    if (capacity <= 0) {
        ShowError(QStringLiteral("Current image is too small to insert any data"));
        return;
    }
    int type = 0;
    QString name, text;
    TSecretBytes password;
    {
        TStegoInsertForm form(host.Parent);
        form.Capacity = capacity;
        if (Ui().RunModal(form) != QDialog::Accepted) {
            return;
        }
        type = form.DataType->ItemIndex();
        name = form.DataFile->text();
        text = form.MessageText();
        form.Passwords->TakePassword(password);
        form.TextMessage->setPlainText(QString(text.size(), QLatin1Char('x')));
    }
    TStegoHeader header;
    header.DataType = uint8_t(type);
    QByteArray data;
    const bool ok = ReadInsertData(type, name, text, capacity, header, data);
    text.fill(QLatin1Char('x'));
    if (!ok) {
        return;
    }
    if (!KnownPasswords.ContainsIgnoringCase(password)) {
        TSecretBytes remembered = password.Clone();
        RememberPassword(remembered);
    }
    StegoHide(carrier, password, header, data);
    password.Overwrite('x');
    data.fill('\0');
    *host.Image = std::move(carrier);
    Repaint(host);
    AddModified(host);

    TStegoSaveForm save(host.Parent);
    if (Ui().RunModal(save) == QDialog::Accepted) {
        SaveStegoImage(host, save.FileFormat->ItemIndex());
    }
}

void SaveStegoData(const TStegoHeader& header, const QByteArray& data, bool restoreDate) {
    TFileDialogRequest request;
    request.Caption = QStringLiteral("Extract Stego File");
    request.Filter = QStringLiteral("All files (*)");
    // The stored name may come from anywhere: only its last part is proposed.
    request.FileName = SafeFileNamePart(header.Name());
    request.OverwritePrompt = true;
    QString path;
    if (!Ui().SaveFileDialog(request, path)) {
        return;
    }
    TSafeFileWriter writer(path);
    if (!writer.Open()) {
        ShowError(QStringLiteral("Error creating ") + path);
        return;
    }
    if (!writer.Write(data.constData(), size_t(data.size()))) {
        writer.Abort();
        ShowError(QStringLiteral("Error writing to ") + path);
        return;
    }
    // The stored times as they are, before 1970 too; set on the new file before it takes the
    // name, so they never land on another file.
    if (restoreDate) {
        SetFileTimes(writer.Fd(), header.LastAccessTime, header.LastWriteTime);
    }
    if (!writer.Commit()) {
        ShowError(QStringLiteral("Error writing to ") + path);
        return;
    }
    if (CrcOfString(std::string_view(data.constData(), size_t(data.size()))) != header.Crc) {
        ShowWarning(QStringLiteral("CRC failure, file is corrupted"));
    }
}

namespace {

// What opened the hidden header: the header, the password and the picture's signature, with
// which every later read keys the cipher again.
struct TFound {
    TStegoHeader Header;
    TSecretBytes Password;
    QByteArray Signature;

    QByteArray ReadData(QImage& carrier) const {
        return StegoReadData(carrier, Password, Signature, Header);
    }
};

// The passwords known in this run, then the prompt until one opens the header or the user
// cancels.
bool FindStegoHeader(TStegoHost& host, QImage& carrier, TFound& found) {
    found.Signature = StegoSignature(carrier);
    for (const TSecretBytes& known : KnownPasswords) {
        if (StegoTryPassword(carrier, known, found.Signature, found.Header)) {
            found.Password = known.Clone();
            return true;
        }
    }
    for (;;) {
        TSecretBytes typed;
        if (!AskPassword(QStringLiteral("Steganography Password"), typed, host.Parent)) {
            return false;
        }
        if (StegoTryPassword(carrier, typed, found.Signature, found.Header)) {
            found.Password = typed.Clone();
            RememberPassword(typed);
            return true;
        }
        typed.Overwrite('x');
        ShowError(
            QStringLiteral("Password is incorrect or image does not contain steganographic data."));
    }
}

void ExtractImageFile(TStegoHost& host, QImage& carrier, const TFound& found) {
    const TStegoHeader& header = found.Header;
    QByteArray data = found.ReadData(carrier);
    Repaint(host);
    QImage image;
    TImageInfo info;
    TImageError error = TImageError::None;
    const bool decoded =
        ReadImageData(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()),
                      TReadOptions(), image, info, error, header.Name());
    int result = 0;
    bool restoreDate = true;
    {
        TStegoImageForm form(host.Parent);
        form.SetThumbnail(decoded ? image : QImage());
        form.Fields.FileNameBox->setText(header.Name());
        form.Fields.FileSizeBox->setText(QStringLiteral("%1 x %2  (%3 bytes)")
                                             .arg(decoded ? image.width() : 0)
                                             .arg(decoded ? image.height() : 0)
                                             .arg(header.Size));
        form.Fields.FileDateBox->setText(TimeText(host, header.LastWriteTime));
        result = Ui().RunModal(form);
        restoreDate = form.Fields.RestoreDate->isChecked();
    }
    if (result == QDialog::Accepted) {
        SaveStegoData(header, data, restoreDate);
    } else if (result == kStegoDisplayResult) {
        if (!decoded) {
            ShowError(QStringLiteral("Unknown image type"));
            return;
        }
        // The hidden picture replaces the one on display: unsaved edits are offered for saving
        // first, since they may be the very insert that made this picture.
        if (host.AskSaveModified && !host.AskSaveModified()) {
            return;
        }
        if (host.ShownIndex) {
            *host.ShownIndex = -1;
        }
        if (host.ShowExtractedImage) {
            host.ShowExtractedImage(data, image, header.Name());
        } else {
            *host.Image = image;
        }
    }
}

void ExtractDataFile(TStegoHost& host, QImage& carrier, const TFound& found) {
    const TStegoHeader& header = found.Header;
    int result = 0;
    bool restoreDate = true;
    {
        TStegoDataForm form(host.Parent);
        form.Fields.FileNameBox->setText(header.Name());
        form.Fields.FileSizeBox->setText(QString::number(header.Size) + QStringLiteral(" bytes"));
        form.Fields.FileDateBox->setText(TimeText(host, header.LastWriteTime));
        result = Ui().RunModal(form);
        restoreDate = form.Fields.RestoreDate->isChecked();
    }
    if (result == QDialog::Accepted) {
        const QByteArray data = found.ReadData(carrier);
        Repaint(host);
        SaveStegoData(header, data, restoreDate);
    }
}

void ExtractTextMessage(TStegoHost& host, QImage& carrier, const TFound& found) {
    const TStegoHeader& header = found.Header;
    const QByteArray data = found.ReadData(carrier);
    Repaint(host);
    if (CrcOfString(std::string_view(data.constData(), size_t(data.size()))) != header.Crc) {
        ShowError(QStringLiteral("CRC failure, data is corrupted"));
    }
    TStegoMsgForm form(host.Parent);
    QString text = DecodeStoredText(data);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    form.SetMessage(text);
    Ui().RunModal(form);
}

} // namespace

void StegoExtract1Click(TStegoHost& host) {
    if (!host.Image || host.Image->isNull()) {
        ShowError(QStringLiteral("No image loaded"));
        return;
    }
    // Reading changes no pixel, so a picture of another format is searched in a 24-bit copy and
    // the one on display keeps its own form.
    QImage copy;
    QImage* carrier = host.Image;
    if (carrier->format() != QImage::Format_RGB888) {
        copy = StegoCarrierOf(*carrier);
        carrier = &copy;
    }
    if (!StegoCarrierUsable(*carrier)) {
        ShowError(QStringLiteral("Current image is too large for steganographic data"));
        return;
    }
    TFound found;
    if (!FindStegoHeader(host, *carrier, found)) {
        return;
    }
    // A header whose check value matched but whose type or size no insert writes comes from a
    // damaged or foreign picture: refused before anything is allocated or read.
    if (!StegoHeaderUsable(found.Header, *carrier)) {
        ShowError(QStringLiteral("Unknown data type found in image"));
        return;
    }
    switch (found.Header.DataType) {
    case sdtImageFile:
        ExtractImageFile(host, *carrier, found);
        break;
    case sdtDataFile:
        ExtractDataFile(host, *carrier, found);
        break;
    default:
        ExtractTextMessage(host, *carrier, found);
        break;
    }
}

void StegoWipe1Click(TStegoHost& host) {
    QImage carrier;
    if (!LoadedCarrier(host, carrier)) {
        return;
    }
    StegoWipe(carrier);
    *host.Image = std::move(carrier);
    AddModified(host);
    if (host.ShownIndex) {
        *host.ShownIndex = -1;
    }
    ShowInformation(
        QStringLiteral("Current image (unsaved) has been wiped of any steganographic data."));
}
