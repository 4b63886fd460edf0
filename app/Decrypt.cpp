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
#include <optional>

namespace {

// Restores one stream into its target while the reader decrypts it, so no stream is ever held in
// memory whole. Begin runs once the reader has checked the stream (a damaged file is reported
// before anything is asked): it claims the target from the batch (the overwrite question among
// it) and opens the file. The pieces go into a file beside the target, which takes its place only
// at Commit; any other end removes it and leaves an existing target untouched.
class TRestoreSink : public TStreamSink {
public:
    enum class TStop { None, Refused, Skipped, Cancelled, WriteFailed };

    TRestoreSink(TBatch& batch, const QString& target) : batch_(batch), target_(target) {}

    bool Begin(uint64_t) override {
        switch (batch_.ClaimTarget(target_)) {
        case TTargetClaim::Refused:
            return Stop(TStop::Refused);
        case TTargetClaim::Skip:
            return Stop(TStop::Skipped);
        case TTargetClaim::Cancel:
            return Stop(TStop::Cancelled);
        case TTargetClaim::Write:
            break;
        case TTargetClaim::Replace:
            replace_ = true;
            break;
        }
        if (!IsWritableTarget(target_)) {
            return Stop(TStop::WriteFailed);
        }
        writer_.emplace(target_);
        return writer_->Open() || Stop(TStop::WriteFailed);
    }

    bool Put(const uint8_t* data, size_t size) override {
        if (!writer_->Write(data, size)) {
            return Stop(TStop::WriteFailed);
        }
        // A large stream takes a while: the Cancel button works inside it too.
        return batch_.KeepGoing() || Stop(TStop::Cancelled);
    }

    // Puts the completely written file in place and records it with the batch; with `times` the
    // stored access and write times are set first (silently kept when that fails).
    bool Commit(const TSourceFileInfo* times) {
        if (times) {
            SetFileTimes(writer_->Fd(), times->LastAccessTime, times->LastWriteTime);
        }
        if (!writer_->Commit(replace_)) {
            return Stop(TStop::WriteFailed);
        }
        batch_.TargetWritten(target_);
        return true;
    }

    TStop Stopped() const { return stop_; }

private:
    bool Stop(TStop why) {
        stop_ = why;
        return false;
    }
    TBatch& batch_;
    QString target_;
    std::optional<TSafeFileWriter> writer_;
    bool replace_ = false;
    TStop stop_ = TStop::None;
};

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
        TSecretBytes stream;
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
            const TSourceFileInfo* times = options.RestoreDateStamp ? &info : nullptr;
            // How the batch goes on after a restore that did not complete: the reader's message
            // first, else the sink's reason (a skipped target goes on to the next entry).
            auto failedRestore = [&](const TRestoreSink& sink, const QString& writeError) {
                if (!error.isEmpty()) {
                    BatchError(error);
                    return TStep::Stop;
                }
                switch (sink.Stopped()) {
                case TRestoreSink::TStop::Refused:
                case TRestoreSink::TStop::WriteFailed:
                    BatchError(writeError);
                    return TStep::Stop;
                case TRestoreSink::TStop::Skipped:
                    return TStep::Next; // No: no sound, no wipe
                case TRestoreSink::TStop::None:
                case TRestoreSink::TStop::Cancelled:
                    break;
                }
                return TStep::Stop;
            };
            TRestoreSink image(batch, output);
            if (!LoadProtectedStream(context.MainWindow, protectedFile, psiImage, image, error) ||
                !image.Commit(times)) {
                return failedRestore(image, QStringLiteral("Error decrypting ") + protectedFile +
                                                QStringLiteral(" to ") + output);
            }
            ++images;

            if (options.ExtractWAV) {
                const QString sound = ChangeFileExt(output, QStringLiteral(".wav"));
                const QString soundError = QStringLiteral("Error extracting wav sound to ") + sound;
                TRestoreSink soundSink(batch, sound);
                if (LoadProtectedStream(context.MainWindow, protectedFile, psiSound, soundSink,
                                        error)) {
                    if (!soundSink.Commit(times)) {
                        return failedRestore(soundSink, soundError);
                    }
                    ++sounds;
                } else if (soundSink.Stopped() != TRestoreSink::TStop::None) {
                    // A sound that could not be read is passed over silently; one that the
                    // target refused, the question skipped or the user cancelled is not.
                    error.clear();
                    return failedRestore(soundSink, soundError);
                }
            }

            if (options.WipeSource) {
                TWipeObserver observer;
                if (!DeleteFileByMethod(protectedFile, options.WipeMethod + 2, &observer)) {
                    BatchError(QStringLiteral("Error wiping ") + protectedFile +
                               WipeRefusalLine(observer.Refusal));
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
