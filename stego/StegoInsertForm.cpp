/*
 * Runs the dialog for choosing what to hide: an image file, a data file or a typed message. A
 * panel at the top keeps showing how much of Capacity that data needs. The radio group decides
 * which controls are enabled, and changing it clears both inputs. Each edit to the file name or
 * the message recomputes the panel through DataSize. Showing the dialog clears the inputs and
 * refreshes the panel, so Capacity must be set before show. OK accepts only after the chosen input
 * and the password block pass their checks.
 */
#include "stego/StegoInsertForm.h"

#include "crypto/PasswordStrength.h"
#include "platform/CodePage.h"
#include "platform/DialogButtons.h"
#include "platform/FormState.h"
#include "platform/RadioGroup.h"
#include "platform/Ui.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// Indices of the DataType items, in the order SetItems lists them; every ItemIndex comparison in
// this file uses these names.
enum { kImageFile = 0, kDataFile = 1, kTextMessage = 2 };

} // namespace

QString StegoMessageText(const QString& text) {
    QString out = text;
    // The alternation tries "\r\n" first, so an existing CR LF stays one break instead of becoming
    // two; for example "a\nb\r\nc\rd" becomes "a\r\nb\r\nc\r\nd".
    out.replace(QRegularExpression(QStringLiteral("\r\n|\r|\n")), QStringLiteral("\r\n"));
    return out;
}

TStegoInsertForm::TStegoInsertForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("StegoInsertForm"));
    setWindowTitle(QStringLiteral("Steganography Insert"));
    // With CustomizeWindowHint and only the title hint, the title bar carries no system buttons,
    // so the dialog is left through its own buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    CapPanel = new QLabel(this);
    CapPanel->setObjectName(QStringLiteral("CapPanel"));
    CapPanel->setFrameShape(QFrame::Panel);
    CapPanel->setFrameShadow(QFrame::Sunken);
    CapPanel->setAlignment(Qt::AlignCenter);
    CapPanel->setMinimumHeight(28);
    DataType = new TRadioGroup(QStringLiteral("Data type to insert"), this);
    DataType->setObjectName(QStringLiteral("DataType"));
    DataType->SetItems({QStringLiteral("Image file"), QStringLiteral("Data file"),
                        QStringLiteral("Text message")});
    DataType->SetColumns(3);
    // Image file is the starting choice until RestoreFormState brings back a saved one.
    DataType->SetItemIndex(kImageFile);
    FileLabel = new QLabel(QStringLiteral("File name"), this);
    FileLabel->setObjectName(QStringLiteral("FileLabel"));
    DataFile = new QLineEdit(this);
    DataFile->setObjectName(QStringLiteral("DataFile"));
    DataFile->setMinimumWidth(300);
    FileLabel->setBuddy(DataFile);
    BrowseBtn = new QPushButton(QStringLiteral("Browse"), this);
    BrowseBtn->setObjectName(QStringLiteral("BrowseBtn"));
    TextLabel = new QLabel(QStringLiteral("Text Message"), this);
    TextLabel->setObjectName(QStringLiteral("TextLabel"));
    TextMessage = new QPlainTextEdit(this);
    TextMessage->setObjectName(QStringLiteral("TextMessage"));
    TextMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TextMessage->setFixedHeight(90);
    TextLabel->setBuddy(TextMessage);
    // Both text controls start disabled to match the default image choice; EnableForDataType at
    // the end corrects them for a restored choice.
    TextLabel->setEnabled(false);
    TextMessage->setEnabled(false);
    Passwords = new TPasswordBlock(*this);
    // NewOkCancelRow fills OkBtn and CancelBtn through its reference arguments, so it must run
    // before the connects below use them.
    QHBoxLayout* buttons = NewOkCancelRow(*this, OkBtn, CancelBtn);

    auto* file = new QHBoxLayout;
    file->addWidget(DataFile, 1);
    file->addWidget(BrowseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CapPanel);
    layout->addWidget(DataType);
    layout->addWidget(FileLabel);
    layout->addLayout(file);
    layout->addWidget(TextLabel);
    layout->addWidget(TextMessage);
    layout->addWidget(Passwords);
    layout->addLayout(buttons);
    // SetFixedSize makes the dialog take the layout's size, so it grows or shrinks only with its
    // contents.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(DataType, &TRadioGroup::Clicked, this, &TStegoInsertForm::DataTypeClick);
    connect(BrowseBtn, &QPushButton::clicked, this, &TStegoInsertForm::BrowseBtnClick);
    connect(OkBtn, &QPushButton::clicked, this, &TStegoInsertForm::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Every change to the file name or the message re-runs UpdateCapacity, which stats the named
    // file again through DataSize.
    connect(DataFile, &QLineEdit::textChanged, this, &TStegoInsertForm::UpdateCapacity);
    connect(TextMessage, &QPlainTextEdit::textChanged, this, &TStegoInsertForm::UpdateCapacity);
    RestoreFormState(*this);
    // A restored data type brings its controls' state with it.
    EnableForDataType();
}

// One flag drives both halves, so the file controls and the text controls are never enabled at the
// same time.
void TStegoInsertForm::EnableForDataType() {
    const bool text = DataType->ItemIndex() == kTextMessage;
    TextLabel->setEnabled(text);
    TextMessage->setEnabled(text);
    FileLabel->setEnabled(!text);
    DataFile->setEnabled(!text);
    BrowseBtn->setEnabled(!text);
}

void TStegoInsertForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Clearing on each show means a reused dialog starts empty while keeping the chosen data type;
    // the UpdateCapacity call below then shows the Capacity set before this show.
    DataFile->clear();
    TextMessage->clear();
    Passwords->FormShow(true);
    UpdateCapacity();
}

QString TStegoInsertForm::MessageText() const {
    // The plain-text reading of the document turns no-break spaces into spaces; the raw text
    // keeps every character and marks only the line breaks, as paragraph separators.
    QString text = TextMessage->document()->toRawText();
    // For example, two typed lines "ab" and "cd" come back from the document as "ab", U+2029, "cd"
    // and leave here as "ab\ncd".
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

int64_t TStegoInsertForm::DataSize() const {
    if (DataType->ItemIndex() == kTextMessage) {
        // Counts the text exactly as it would be hidden: breaks turned into CR LF first, then the
        // bytes EncodeStoredText gives for it.
        return EncodeStoredText(StegoMessageText(MessageText())).size();
    }
    const QFileInfo info(DataFile->text());
    // A missing path, a folder or an empty name gives 0, which UpdateCapacity shows as the bare
    // maximum line.
    return info.isFile() ? info.size() : 0;
}

void TStegoInsertForm::UpdateCapacity() {
    const QLocale locale;
    // The default locale adds its digit grouping, for example 1234567 as "1,234,567" in an English
    // locale.
    const QString capacity = locale.toString(qlonglong(Capacity));
    const int64_t s = DataSize();
    // Zero covers both "nothing chosen yet" and a real empty file; both show only the maximum.
    if (s == 0) {
        CapPanel->setText(QStringLiteral("Maximum capacity: ") + capacity +
                          QStringLiteral(" bytes"));
        return;
    }
    // The guard keeps an unset Capacity of 0 from dividing by zero. For example, s = 500 and
    // Capacity = 2000 give "25.00%". Values over 100 are shown as they come, and nothing here
    // blocks OK.
    const double percent = Capacity > 0 ? double(s) * 100.0 / double(Capacity) : 0.0;
    CapPanel->setText(QStringLiteral("Capacity needed: ") + locale.toString(percent, 'f', 2) +
                      QStringLiteral("% of ") + capacity + QStringLiteral(" bytes"));
}

void TStegoInsertForm::DataTypeClick() {
    // Switching the type drops what was entered for the other type; the clears also refresh the
    // capacity panel.
    DataFile->clear();
    TextMessage->clear();
    EnableForDataType();
}

void TStegoInsertForm::BrowseBtnClick() {
    TFileDialogRequest request;
    // The dialog picks an existing file to read, so no overwrite question is asked.
    request.OverwritePrompt = false;
    switch (DataType->ItemIndex()) {
    case kImageFile:
        request.Caption = QStringLiteral("Select image file to insert");
        request.Filter = QStringLiteral("Common image types (*.bmp *.gif *.jpg *.jpeg *.jp2 *.pcx "
                                        "*.png *.tga *.tif *.tiff);;All files (*)");
        break;
    case kDataFile:
        request.Caption = QStringLiteral("Select data file to insert");
        request.Filter = QStringLiteral("All files (*)");
        break;
    // A text message has nothing to browse for; the button is disabled in that mode anyway.
    default:
        return;
    }
    QStringList files;
    // Only the first chosen file is used, and a cancelled dialog leaves the current name as it
    // was.
    if (Ui().OpenFileDialog(request, files) && !files.isEmpty()) {
        DataFile->setText(files.first());
    }
}

void TStegoInsertForm::OkBtnClick() {
    const int type = DataType->ItemIndex();
    if (type == kImageFile || type == kDataFile) {
        const QString name = DataFile->text();
        const bool image = type == kImageFile;
        // A name of only blanks counts as none, but the existence check below tests the name
        // untrimmed.
        if (name.trimmed().isEmpty()) {
            ShowError(image ? QStringLiteral("No image file selected")
                            : QStringLiteral("No data file selected"));
            return;
        }
        if (!QFileInfo(name).isFile()) {
            ShowError((image ? QStringLiteral("Image file not found: ")
                             : QStringLiteral("Data file not found: ")) +
                      name);
            return;
        }
    } else if (MessageText().trimmed().isEmpty()) {
        ShowError(QStringLiteral("No text message entered"));
        return;
    }
    // The passwords are checked last, only once the data is valid; on failure the dialog stays
    // open.
    if (!Passwords->CheckOnOk()) {
        return;
    }
    // The state is stored only on OK, so Cancel leaves the remembered choices as they were.
    SaveFormState(*this);
    accept();
}
