#include "app/Decrypt.h"

#include "app/CopyMove.h"
#include "app/CryptBatch.h"
#include "app/CryptFormParts.h"
#include "app/WipeWarning.h"
#include "crypto/Delete.h"
#include "crypto/ProtectedRecords.h"
#include "crypto/ProtectedStreams.h"
#include "platform/FileIo.h"
#include "platform/FileNames.h"
#include "platform/FileTimes.h"
#include "platform/FormState.h"
#include "platform/Progress.h"
#include "platform/RadioGroup.h"
#include "platform/TargetCheck.h"
#include "platform/Ui.h"

#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Writes a restored stream beside its name and puts it in place once complete; with `times`
// the stored access and write times are set first (silently kept when that fails).
bool SaveStream(const QString& path, const QByteArray& data, bool replace,
                const TSourceFileInfo* times) {
    if (!IsWritableTarget(path)) {
        return false;
    }
    TSafeFileWriter out(path);
    if (!out.Open() || !out.Write(data.constData(), size_t(data.size()))) {
        return false;
    }
    if (times) {
        SetFileTimes(out.Fd(), times->LastAccessTime, times->LastWriteTime);
    }
    return out.Commit(replace);
}

enum class TStep { Next, Stop };

} // namespace

QString DecryptOutput(const QString& folder, const QString& entryName, const QString& storedName,
                      bool restoreName) {
    if (restoreName) {
        return folder + storedName;
    }
    return folder + ChangeFileExt(entryName, ExtractFileExt(storedName));
}

TDecryptForm::TDecryptForm(QWidget* parent)
    : TCryptForm(QStringLiteral("DecryptForm"), QStringLiteral("Decrypt"), parent) {
    auto check = [&](const char* name, const char* caption) {
        auto* box = new QCheckBox(QString::fromLatin1(caption), OptionsGroup);
        box->setObjectName(QString::fromLatin1(name));
        box->setChecked(true);
        OptionsLayout->addWidget(box);
        return box;
    };
    RestoreName = check("RestoreName", "Restore original name");
    RestoreDateStamp = check("RestoreDateStamp", "Restore original date");
    ExtractWAV = check("ExtractWAV", "Extract WAV sound");
    AddWipeAndTarget();
    Arrange(nullptr, nullptr);
}

TDecryptOptions TDecryptForm::Options() const {
    TDecryptOptions o;
    o.RestoreName = RestoreName->isChecked();
    o.RestoreDateStamp = RestoreDateStamp->isChecked();
    o.ExtractWAV = ExtractWAV->isChecked();
    o.WipeSource = WipeSource->isChecked();
    o.WipeMethod = std::max(0, WipeMethod->ItemIndex());
    o.TargetDir = TargetGroup->Folder();
    return o;
}

void TDecryptForm::OkBtnClick() {
    if (!CheckTargetFolder()) {
        return;
    }
    SaveFormState(*this);
    accept();
}

void RunDecryptBatch(TCommandContext& context, const TDecryptOptions& options) {
    int images = 0;
    int sounds = 0;
    int wiped = 0;
    TWipeWarnings warnings;
    {
        TBatch batch(context.MainWindow, QStringLiteral("Decrypt"));
        // No output may be a protected file of the batch: it would be replaced before it is
        // decrypted, or wiped right after it was restored. Outputs are known only once each file's
        // name block is read; the batch refuses one that an earlier entry wrote.
        for (const TSelectedEntry& e : context.Selection) {
            batch.Targets().AddSource(e.Path());
        }
        QByteArray stream;
        // Claims `output`, writes `stream` to it and records it; Next when the entry goes on.
        auto restore = [&](const QString& output, const QString& errorText,
                           const TSourceFileInfo* times, bool& written) {
            written = false;
            const TTargetClaim claim = batch.ClaimTarget(output);
            if (claim == TTargetClaim::Refused) {
                BatchError(errorText);
                return TStep::Stop;
            }
            if (claim == TTargetClaim::Cancel || claim == TTargetClaim::Skip) {
                return claim == TTargetClaim::Cancel ? TStep::Stop : TStep::Next;
            }
            if (!SaveStream(output, stream, claim == TTargetClaim::Replace, times)) {
                BatchError(errorText);
                return TStep::Stop;
            }
            batch.TargetWritten(output);
            written = true;
            return TStep::Next;
        };
        auto decryptOne = [&](const TSelectedEntry& entry) {
            const QString protectedFile = entry.Path();
            if (!batch.Next(protectedFile)) {
                return TStep::Stop;
            }
            QString error;
            if (!LoadProtectedStream(context.MainWindow, protectedFile, psiNameBlock, stream,
                                     error)) {
                if (!error.isEmpty()) {
                    BatchError(error);
                }
                return TStep::Stop;
            }
            const TSourceFileInfo info = TSourceFileInfo::FromBytes(stream);
            const QString folder = options.TargetDir.isEmpty() ? entry.Folder : options.TargetDir;
            const QString output =
                DecryptOutput(folder, entry.Name, StoredSourceName(info), options.RestoreName);
            if (!LoadProtectedStream(context.MainWindow, protectedFile, psiImage, stream, error)) {
                if (!error.isEmpty()) {
                    BatchError(error);
                }
                return TStep::Stop;
            }
            const TSourceFileInfo* times = options.RestoreDateStamp ? &info : nullptr;
            bool written = false;
            if (restore(output,
                        QStringLiteral("Error decrypting ") + protectedFile +
                            QStringLiteral(" to ") + output,
                        times, written) == TStep::Stop) {
                return TStep::Stop;
            }
            if (!written) {
                return TStep::Next; // No: no sound, no wipe
            }
            ++images;

            if (options.ExtractWAV &&
                LoadProtectedStream(context.MainWindow, protectedFile, psiSound, stream, error)) {
                const QString sound = ChangeFileExt(output, QStringLiteral(".wav"));
                if (restore(sound, QStringLiteral("Error extracting wav sound to ") + sound, times,
                            written) == TStep::Stop) {
                    return TStep::Stop;
                }
                if (!written) {
                    return TStep::Next;
                }
                ++sounds;
            }

            if (options.WipeSource) {
                TWipeObserver observer;
                if (!DeleteFileByMethod(protectedFile, options.WipeMethod + 2, &observer)) {
                    BatchError(QStringLiteral("Error wiping ") + protectedFile);
                    return TStep::Stop;
                }
                ++wiped;
                warnings.Add(observer);
            }
            return TStep::Next;
        };
        for (const TSelectedEntry& entry : context.Selection) {
            if (decryptOne(entry) == TStep::Stop) {
                break;
            }
        }
        stream.fill('\0');
        stream.clear();
        batch.FinishQuietly();
    }

    TCryptBatchResult result;
    result.Written = images;
    result.Wiped = wiped;
    result.BesideSources = options.TargetDir.isEmpty();
    result.Summary = QStringLiteral("Image files decrypted: ") + QString::number(images);
    if (options.ExtractWAV) {
        result.Summary += QStringLiteral("\rWAV files decrypted: ") + QString::number(sounds);
    }
    if (options.WipeSource) {
        result.Summary += QStringLiteral("\rFiles wiped: ") + QString::number(wiped);
    }
    EndCryptBatch(context, result, warnings);
}

void Decrypt1Click(TCommandContext& context) {
    const int count = int(context.Selection.size());
    if (NoneSelected(count)) {
        return;
    }
    TDecryptOptions options;
    {
        TDecryptForm form(context.MainWindow);
        form.setWindowTitle(QStringLiteral("Decrypt ") +
                            SelectionCaption(count, context.Selection.front().Name));
        if (Ui().RunModal(form) != QDialog::Accepted) {
            return;
        }
        options = form.Options();
    }
    RunDecryptBatch(context, options);
}
