#pragma once
// The Decrypt command: each selected protected file gives back its image, under its stored name
// or its own with the stored extension, optionally with its stored times and sound, and the
// protected file is wiped afterwards when asked.
#include "app/CommandContext.h"
#include "app/CryptFormParts.h"

#include <QString>

class QCheckBox;

struct TDecryptOptions {
    bool RestoreName = true;
    bool RestoreDateStamp = true;
    bool ExtractWAV = true;
    bool WipeSource = false;
    int WipeMethod = 0;
    QString TargetDir; // with a trailing "/", or empty for the protected file's own folder
};

class TDecryptForm : public TCryptForm {
    Q_OBJECT
public:
    explicit TDecryptForm(QWidget* parent = nullptr);

    QCheckBox* RestoreName = nullptr;
    QCheckBox* RestoreDateStamp = nullptr;
    QCheckBox* ExtractWAV = nullptr;

    TDecryptOptions Options() const;

public slots:
    void OkBtnClick() override;
};

// The output of one protected file: the stored name (already reduced to a plain name) in the
// folder, or the entry's name with the stored name's extension.
QString DecryptOutput(const QString& folder, const QString& entryName, const QString& storedName,
                      bool restoreName);

void RunDecryptBatch(TCommandContext& context, const TDecryptOptions& options);

// The command: the selection check, the dialog and the batch.
void Decrypt1Click(TCommandContext& context);
