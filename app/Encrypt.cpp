#include "app/Encrypt.h"
#include "platform/General.h"

#include "app/CopyMove.h"
#include "app/CryptBatch.h"
#include "app/CryptFormParts.h"
#include "app/WipeWarning.h"
#include "crypto/Delete.h"
#include "crypto/KnownPasswords.h"
#include "crypto/PasswordStrength.h"
#include "crypto/ProtectedStreams.h"
#include "crypto/ProtectedWriter.h"
#include "imagepack/JpegCodec.h"
#include "imagepack/Thumbnail.h"
#include "platform/FileIo.h"
#include "platform/FileNames.h"
#include "platform/FileTimes.h"
#include "platform/FormState.h"
#include "platform/OrderedWork.h"
#include "platform/Progress.h"
#include "platform/RadioGroup.h"
#include "platform/RuntimeRandom.h"
#include "platform/SoundPath.h"
#include "platform/TargetCheck.h"
#include "platform/Ui.h"

#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

namespace {

// Stream lengths are 32-bit and readers refuse 2^31 or more, so larger sources are refused
// before their thumbnail is made.
constexpr uint64_t kMaxSource = 0x7FFFFFFFu;
// The random date stamp moves each time back by up to 367,000 units of 2^32 x 100 ns.
constexpr uint32_t kStampRange = 367000;
const QSize kThumbnailBox(120, 90);

// Moves the file's times back by random amounts (the creation time draws too, though it cannot
// be set here, so every file takes the same three draws).
void StampRandomly(int fd) {
    TFileTimes times;
    if (!ReadFileTimes(fd, times)) {
        return;
    }
    RuntimeRandomBelow(kStampRange); // creation time
    const uint32_t access = RuntimeRandomBelow(kStampRange);
    const uint32_t write = RuntimeRandomBelow(kStampRange);
    SetFileTimes(fd, StampBack(times.LastAccessTime, access),
                 StampBack(times.LastWriteTime, write));
}

// The thumbnail of one source, made off the window's thread, with the version of the file it was
// made from.
struct TThumbnailJob {
    TFileVersion Version;
    bool Made = false;
    QByteArray Jpeg;
};

TThumbnailJob MakeThumbnailJob(const QString& source) {
    TThumbnailJob job;
    job.Version = FileVersionOf(source);
    // A source too large to encrypt is refused before its thumbnail is made.
    if (!job.Version.Exists || job.Version.Size > kMaxSource) {
        return job;
    }
    QImage thumbnail;
    TImageInfo info;
    TImageError imageError;
    job.Made = MakeThumbnail(source, kThumbnailBox, rfLanczos3, thumbnail, info, imageError) &&
               info.Width > 0 && info.Height > 0;
    if (job.Made) {
        job.Jpeg = EncodeJpeg(thumbnail);
    }
    return job;
}

} // namespace

uint64_t StampBack(uint64_t fileTime, uint32_t units) {
    const uint64_t high = fileTime >> 32;
    if (high < units) {
        return 0;
    }
    return ((high - units) << 32) | (fileTime & 0xFFFFFFFFu);
}

QString EncryptTarget(const TSelectedEntry& entry, const TEncryptOptions& options) {
    const QString base =
        options.TargetDir.isEmpty() ? entry.Path() : options.TargetDir + entry.Name;
    return ChangeFileExt(base, options.Extension);
}

TEncryptForm::TEncryptForm(QWidget* parent)
    : TCryptForm(QStringLiteral("EncryptForm"), QStringLiteral("Encrypt"), parent) {
    Panel1 = new QLabel(QStringLiteral("256-bit AES Encryption"), this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setAlignment(Qt::AlignCenter);

    StoreWAV = new QCheckBox(QStringLiteral("Include matching .wav audio"), OptionsGroup);
    StoreWAV->setObjectName(QStringLiteral("StoreWAV"));
    FileExt = new QLineEdit(QStringLiteral(".tvx"), OptionsGroup);
    FileExt->setObjectName(QStringLiteral("FileExt"));
    FileExt->setMaximumWidth(80);
    auto* extLabel = new QLabel(QStringLiteral("file extension"), OptionsGroup);
    extLabel->setBuddy(FileExt);
    RandomStamp = new QCheckBox(QStringLiteral("Random date stamp"), OptionsGroup);
    RandomStamp->setObjectName(QStringLiteral("RandomStamp"));
    auto* extRow = new QHBoxLayout;
    extRow->addWidget(FileExt);
    extRow->addWidget(extLabel);
    extRow->addStretch();
    OptionsLayout->addWidget(StoreWAV);
    OptionsLayout->addLayout(extRow);
    OptionsLayout->addWidget(RandomStamp);

    AddWipeAndTarget();
    PasswordBlock = new TPasswordBlock(*this);
    Arrange(Panel1, PasswordBlock);
}

void TEncryptForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    PasswordBlock->FormShow(true);
    if (auto* owner = parentWidget()) {
        move(owner->window()->frameGeometry().center() - rect().center());
    }
}

TEncryptOptions TEncryptForm::Options() const {
    TEncryptOptions o;
    o.WipeSource = WipeSource->isChecked();
    o.WipeMethod = std::max(0, WipeMethod->ItemIndex());
    o.StoreWAV = StoreWAV->isChecked();
    o.RandomStamp = RandomStamp->isChecked();
    o.Extension = FileExt->text().trimmed();
    if (!o.Extension.isEmpty() && !o.Extension.startsWith(QLatin1Char('.'))) {
        o.Extension.prepend(QLatin1Char('.'));
    }
    o.TargetDir = TargetGroup->Folder();
    return o;
}

void TEncryptForm::OkBtnClick() {
    if (!CheckTargetFolder()) {
        return;
    }
    // An extension is part of one file name: a "/" would put the file into another folder.
    const QString ext = Options().Extension;
    if (ext.contains(QLatin1Char('/')) || ext.contains(QChar(0))) {
        ShowError(QStringLiteral("Invalid file extension: ") + ext);
        return;
    }
    if (!PasswordBlock->CheckOnOk()) {
        return;
    }
    SaveFormState(*this);
    accept();
}

void RunEncryptBatch(TCommandContext& context, const TEncryptOptions& options,
                     TSecretBytes& password) {
    int encrypted = 0;
    int wiped = 0;
    TWipeWarnings warnings;
    {
        TBatch batch(context.MainWindow, QStringLiteral("Encrypt"));
        // The plan before the first write: the sources and their sounds may not be the target of
        // any entry, since replacing one would lose it before it is encrypted.
        TBatchTargets& targets = batch.Targets();
        for (const TSelectedEntry& e : context.Selection) {
            targets.AddSource(e.Path());
            if (options.StoreWAV) {
                targets.AddSource(SoundPathFor(e.Path()));
            }
        }
        bool refused = false;
        for (const TSelectedEntry& e : context.Selection) {
            const QString target = EncryptTarget(e, options);
            if (targets.IsSource(target)) {
                BatchError(QStringLiteral("Error creating ") + target);
                refused = true;
                break;
            }
        }

        // The thumbnails draw nothing from the cipher or the random generator, so they are made on
        // the pool while the batch encrypts, writes and wipes in the list's order.
        QStringList sources;
        for (const TSelectedEntry& e : context.Selection) {
            sources << e.Path();
        }
        TOrderedWork<TThumbnailJob> thumbnails(
            refused ? 0 : int(sources.size()),
            [sources](int index) { return MakeThumbnailJob(sources[index]); });
        for (size_t i = 0; !refused && i < context.Selection.size(); ++i) {
            const TSelectedEntry& entry = context.Selection[i];
            const QString source = entry.Path();
            const QString target = EncryptTarget(entry, options);
            if (!batch.Next(source)) {
                break;
            }
            // A folder, a read-only file or a file this batch wrote for an earlier entry is never
            // replaced: no question is asked about it.
            const TTargetClaim claim = batch.ClaimTarget(target);
            if (claim == TTargetClaim::Refused) {
                BatchError(QStringLiteral("Error creating ") + target);
                break;
            }
            if (claim == TTargetClaim::Cancel) {
                break;
            }
            if (claim == TTargetClaim::Skip) {
                thumbnails.Skip();
                continue;
            }
            TInputFile probe;
            if (probe.Open(source) && probe.Size() > kMaxSource) {
                BatchError(QStringLiteral("Error reading ") + source);
                break;
            }
            probe.Close();

            // Made ahead on the pool; made again here when the source changed since (an earlier
            // entry's wipe reaches it through another link, say).
            std::optional<TThumbnailJob> thumbnail = thumbnails.Next();
            if (!thumbnail || !(thumbnail->Version == FileVersionOf(source))) {
                thumbnail = MakeThumbnailJob(source);
            }
            if (!thumbnail->Made) {
                BatchError(QStringLiteral("Error loading ") + source +
                           QStringLiteral(" for thumbnail creation"));
                break;
            }
            TProtectedWriteRequest request;
            request.Source = source;
            request.Target = target;
            request.Thumbnail = std::move(thumbnail->Jpeg);
            request.Name = entry.Name;
            request.Sound = options.StoreWAV ? SoundPathFor(source) : QString();
            request.Replace = claim == TTargetClaim::Replace;
            if (options.RandomStamp) {
                // The times are set before the file takes its name, so it never shows the real
                // ones.
                request.BeforeCommit = [](int fd) {
                    StampRandomly(fd);
                    return true;
                };
            }
            QString error;
            if (!WriteProtectedFile(request, password, error)) {
                BatchError(error);
                break;
            }
            batch.TargetWritten(target);
            ++encrypted;

            if (options.WipeSource) {
                TWipeObserver observer;
                if (!DeleteFileByMethod(source, options.WipeMethod + 2, &observer)) {
                    BatchError(QStringLiteral("Error wiping ") + source +
                               WipeRefusalLine(observer.Refusal));
                    break;
                }
                ++wiped;
                warnings.Add(observer);
            }
        }
        batch.FinishQuietly();
    }
    password.Overwrite('x');

    TCryptBatchResult result;
    result.Written = encrypted;
    result.Wiped = wiped;
    result.BesideSources = options.TargetDir.isEmpty();
    result.Summary = QStringLiteral("Files encrypted: ") + QString::number(encrypted);
    if (options.WipeSource) {
        result.Summary += QStringLiteral("\rFiles wiped: ") + QString::number(wiped);
    }
    EndCryptBatch(context, result, warnings);
}

void Encrypt1Click(TCommandContext& context) {
    const int count = int(context.Selection.size());
    if (NoneSelected(count)) {
        return;
    }
    for (const TSelectedEntry& e : context.Selection) {
        if (IsEncryptedType(e.Name)) {
            ShowError(e.Path() + QStringLiteral(" is already encrypted"));
            return;
        }
    }
    TSecretBytes password;
    TEncryptOptions options;
    {
        TEncryptForm form(context.MainWindow);
        form.setWindowTitle(QStringLiteral("Encrypt ") +
                            SelectionCaption(count, context.Selection.front().Name));
        if (Ui().RunModal(form) != QDialog::Accepted) {
            return;
        }
        options = form.Options();
        if (!form.PasswordBlock->TakePassword(password)) {
            return;
        }
    }
    // The list's search ignores letter case, so a password that differs from a remembered one
    // only in case is not added.
    if (!KnownPasswords.ContainsIgnoringCase(password)) {
        TSecretBytes copy = password.Clone();
        RememberPassword(copy);
    }
    RunEncryptBatch(context, options, password);
}
