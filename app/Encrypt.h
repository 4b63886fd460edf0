#pragma once
// The Encrypt command: each selected file becomes a protected image file under one password,
// optionally with its ".wav" sound, a shifted random date stamp and a wipe of the source.
#include "app/CommandContext.h"
#include "app/CryptFormParts.h"
#include "crypto/SecretBytes.h"

#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class TPasswordBlock;

struct TEncryptOptions {
    bool WipeSource = false;
    int WipeMethod = 0; // 0..3: the 1-, 3-, 7- and 35-pass wipes
    bool StoreWAV = false;
    bool RandomStamp = false;
    QString Extension; // with its leading ".", or empty for none
    QString TargetDir; // with a trailing "/", or empty for beside each source
};

class TEncryptForm : public TCryptForm {
    Q_OBJECT
public:
    explicit TEncryptForm(QWidget* parent = nullptr);

    QLabel* Panel1 = nullptr;
    QCheckBox* StoreWAV = nullptr;
    QLineEdit* FileExt = nullptr;
    QCheckBox* RandomStamp = nullptr;
    TPasswordBlock* PasswordBlock = nullptr;

    // The options as the dialog holds them.
    TEncryptOptions Options() const;

public slots:
    void OkBtnClick() override;

protected:
    void showEvent(QShowEvent* event) override;
};

// The target of one source: in the target folder (or beside the source) with the extension
// replaced by the chosen one.
QString EncryptTarget(const TSelectedEntry& entry, const TEncryptOptions& options);

// The random date stamp of one FILETIME: its upper 32-bit half moved back by `units` (each
// 2^32 x 100 ns), stopping at zero.
uint64_t StampBack(uint64_t fileTime, uint32_t units);

// The batch after the dialog: encrypts each selected entry in turn, wipes the sources when
// asked, refreshes the lists and shows the summary. The password is overwritten when it ends.
void RunEncryptBatch(TCommandContext& context, const TEncryptOptions& options,
                     TSecretBytes& password);

// The command: the selection checks, the dialog and the batch.
void Encrypt1Click(TCommandContext& context);
