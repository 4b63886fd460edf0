#include "app/Decrypt.h"

#include "app/CopyMove.h"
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
        QStringList batchFiles;
        for (const TSelectedEntry& e : context.Selection) {
            batchFiles << e.Path();
        }
        // No output may be a protected file of the batch: it would be replaced before it is
        // decrypted, or wiped right after it was restored.
        auto isBatchFile = [&](const QString& path) {
            for (const QString& f : batchFiles) {
                if (IsSameFile(path, f)) {
                    return true;
                }
            }
            return false;
        };
        QByteArray stream;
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
            const QString decryptError = QStringLiteral("Error decrypting ") + protectedFile +
                                         QStringLiteral(" to ") + output;
            if (isBatchFile(output) || !IsWritableTarget(output)) {
                BatchError(decryptError);
                return TStep::Stop;
            }
            bool existed = NameTaken(output);
            TOverwriteAnswer answer = batch.AskOverwrite(output);
            if (answer != TOverwriteAnswer::Overwrite) {
                return answer == TOverwriteAnswer::Cancel ? TStep::Stop : TStep::Next;
            }
            const TSourceFileInfo* times = options.RestoreDateStamp ? &info : nullptr;
            if (!SaveStream(output, stream, existed, times)) {
                BatchError(decryptError);
                return TStep::Stop;
            }
            ++images;

            if (options.ExtractWAV &&
                LoadProtectedStream(context.MainWindow, protectedFile, psiSound, stream, error)) {
                const QString sound = ChangeFileExt(output, QStringLiteral(".wav"));
                const QString soundError = QStringLiteral("Error extracting wav sound to ") + sound;
                if (isBatchFile(sound) || !IsWritableTarget(sound)) {
                    BatchError(soundError);
                    return TStep::Stop;
                }
                existed = NameTaken(sound);
                answer = batch.AskOverwrite(sound);
                if (answer != TOverwriteAnswer::Overwrite) {
                    return answer == TOverwriteAnswer::Cancel ? TStep::Stop : TStep::Next;
                }
                if (!SaveStream(sound, stream, existed, times)) {
                    BatchError(soundError);
                    return TStep::Stop;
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

    const bool fileManager = context.IsFileManagerActive && context.IsFileManagerActive();
    if ((wiped > 0 || (images > 0 && fileManager && options.TargetDir.isEmpty())) &&
        context.RefreshFileList) {
        context.RefreshFileList();
    }
    QString summary = QStringLiteral("Image files decrypted: ") + QString::number(images);
    if (options.ExtractWAV) {
        summary += QStringLiteral("\rWAV files decrypted: ") + QString::number(sounds);
    }
    if (options.WipeSource) {
        summary += QStringLiteral("\rFiles wiped: ") + QString::number(wiped);
    }
    ShowInformation(summary);
    warnings.Show();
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
