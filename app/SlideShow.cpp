/*
 * Builds a stand-alone slideshow program from the selected image paths. SSCreateClick refuses an
 * empty selection or any encrypted-type file, then runs TSlideshowForm modally. The form accepts
 * only after OK has checked the display time, the custom size and the password, and the command
 * then copies the widgets' values into the build header. Next it asks for an output name, opens a
 * TSlideshowBuilder on the player stub and builds under a progress batch, clearing the password on
 * every path once the builder exists. SlideshowColor carries the chosen background between
 * dialogs, and StartSlideshowProgram launches the result when the user agrees.
 */
#include "app/SlideShow.h"
#include "platform/General.h"

#include "crypto/PasswordStrength.h"
#include "crypto/ProtectedStreams.h"
#include "platform/DecimalText.h"
#include "platform/FormState.h"
#include "platform/Progress.h"
#include "platform/TColor.h"
#include "platform/Ui.h"
#include "slideshow/SlideshowBuilder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

uint32_t SlideshowColor = 0;
QString ReelplayStubPath;
// Starts the program detached, with no arguments and its own folder as the working folder, and
// returns whether the start succeeded.
std::function<bool(const QString&)> StartSlideshowProgram = [](const QString& program) {
    // Started directly by its absolute path: a bare name would be looked up on PATH.
    const QFileInfo info(program);
    return QProcess::startDetached(info.absoluteFilePath(), {}, info.absolutePath());
};

namespace {

const QString kInvalidTime = QStringLiteral("Invalid image display time entered");

// An integer of a size box; 0 for anything that is no integer.
int32_t SizeValue(const QLineEdit& edit) {
    bool ok = false;
    // The text is trimmed and read with the current locale, so " 640 " gives 640 while an empty
    // box or "12.5" gives 0, which OkBtnClick refuses for a custom size and the header then
    // carries as no size.
    const int value = QLocale().toInt(edit.text().trimmed(), &ok);
    return ok ? value : 0;
}

QLabel* Label(const QString& text, QWidget* parent, QWidget* buddy = nullptr) {
    auto* label = new QLabel(text, parent);
    if (buddy) {
        label->setBuddy(buddy);
    }
    return label;
}

} // namespace

bool ParseDisplayTime(const QString& text, const QLocale& locale, int32_t& milliseconds) {
    // From the typed digits, not a binary fraction: 2.0019 s is 2001 ms and 64.1 s 64100 ms.
    const std::optional<TScaledDecimal> ms = ScaleDecimalText(text, locale, 3);
    // Refuses text that is no number, a value of exactly zero, one that ScaleDecimalText reports
    // as not fitting, and one outside 32 bits: 4294967.296 s scales to 4294967296 ms and is
    // refused, while 2147483.647 s gives exactly INT32_MAX and is accepted.
    if (!ms || ms->Zero || !ms->Fits || ms->Value < INT32_MIN || ms->Value > INT32_MAX) {
        return false;
    }
    // The range check above makes this conversion exact.
    milliseconds = int32_t(ms->Value);
    return true;
}

TSlideshowForm::TSlideshowForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SlideshowForm"));
    setWindowTitle(QStringLiteral("Create Exe Slideshow"));
    // With CustomizeWindowHint only the listed title hint is kept, so the title bar has no close
    // button, and the fixed-size hint together with SetFixedSize below keeps the dialog at its
    // layout's size.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    FSPanel = new QLabel(this);
    FSPanel->setObjectName(QStringLiteral("FSPanel"));
    FSPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Plain text, so the count written by SSCreateClick is never read as markup.
    FSPanel->setTextFormat(Qt::PlainText);
    SSTitle = new QLineEdit(QStringLiteral("Tavenor Slideshow"), this);
    SSTitle->setObjectName(QStringLiteral("SSTitle"));
    // Three seconds written in the user's locale, so ParseDisplayTime reads the default back with
    // the same decimal separator, such as "3,000" where the comma is the separator.
    SSTime = new QLineEdit(QLocale().toString(3.0, 'f', 3), this);
    SSTime->setObjectName(QStringLiteral("SSTime"));
    SSWindow = new QComboBox(this);
    SSWindow->setObjectName(QStringLiteral("SSWindow"));
    // The item order has to match kFitFirst..kCustom: the index is compared with kCustom and
    // copied unchanged into build.WindowSize.
    SSWindow->addItems({QStringLiteral("Fit to first image"),
                        QStringLiteral("Fit to largest image"), QStringLiteral("Full screen"),
                        QStringLiteral("Custom size")});
    SSWidth = new QLineEdit(this);
    SSWidth->setObjectName(QStringLiteral("SSWidth"));
    SSHeight = new QLineEdit(this);
    SSHeight->setObjectName(QStringLiteral("SSHeight"));
    WidthLabel = Label(QStringLiteral("Width"), this, SSWidth);
    XLabel = Label(QStringLiteral("x"), this);
    HeightLabel = Label(QStringLiteral("Height"), this, SSHeight);
    SSTrans = new QCheckBox(QStringLiteral("Transition effect"), this);
    SSTrans->setObjectName(QStringLiteral("SSTrans"));
    SSTrans->setChecked(true);
    SSLoop = new QCheckBox(QStringLiteral("Play in continuous loop"), this);
    SSLoop->setObjectName(QStringLiteral("SSLoop"));
    SSWav = new QCheckBox(QStringLiteral("Include matching .wav audio"), this);
    SSWav->setObjectName(QStringLiteral("SSWav"));
    SSColor = new QLabel(this);
    SSColor->setObjectName(QStringLiteral("SSColor"));
    SSColor->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    SSColor->setMinimumSize(40, 22);
    SSColor->setAutoFillBackground(true);
    SSColor->setCursor(Qt::PointingHandCursor);
    // With the filter, a click on the swatch opens the colour dialog just as the button does.
    SSColor->installEventFilter(this);
    BGColorBtn = new QPushButton(QStringLiteral("Background color"), this);
    BGColorBtn->setObjectName(QStringLiteral("BGColorBtn"));
    SSEncrypt = new QCheckBox(QStringLiteral("Encrypt slideshow"), this);
    SSEncrypt->setObjectName(QStringLiteral("SSEncrypt"));
    PasswordBlock = new TPasswordBlock(*this);
    OkBtn = new QPushButton(QStringLiteral("Ok"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    // Enter in any field presses OK and so runs the checks.
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    auto* grid = new QGridLayout;
    grid->addWidget(Label(QStringLiteral("Window caption"), this, SSTitle), 0, 0);
    grid->addWidget(SSTitle, 0, 1, 1, 4);
    grid->addWidget(Label(QStringLiteral("Seconds per image"), this, SSTime), 1, 0);
    grid->addWidget(SSTime, 1, 1);
    grid->addWidget(Label(QStringLiteral("Window size"), this, SSWindow), 2, 0);
    grid->addWidget(SSWindow, 2, 1, 1, 4);
    grid->addWidget(WidthLabel, 3, 0);
    grid->addWidget(SSWidth, 3, 1);
    grid->addWidget(XLabel, 3, 2);
    grid->addWidget(SSHeight, 3, 3);
    grid->addWidget(HeightLabel, 3, 4);
    auto* colour = new QHBoxLayout;
    colour->addWidget(SSColor);
    colour->addWidget(BGColorBtn);
    colour->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FSPanel);
    layout->addLayout(grid);
    layout->addWidget(SSTrans);
    layout->addWidget(SSLoop);
    layout->addWidget(SSWav);
    layout->addLayout(colour);
    layout->addWidget(SSEncrypt);
    layout->addWidget(PasswordBlock);
    layout->addLayout(buttons);
    // Fixes the dialog at its layout's size, so it cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(SSWindow, &QComboBox::currentIndexChanged, this, &TSlideshowForm::SSWindowChange);
    connect(SSEncrypt, &QCheckBox::clicked, this, &TSlideshowForm::SSEncryptClick);
    connect(BGColorBtn, &QPushButton::clicked, this, &TSlideshowForm::BGColorBtnClick);
    connect(OkBtn, &QPushButton::clicked, this, &TSlideshowForm::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // Saved widget values are restored before the two handlers run, so the enabled state of the
    // size boxes and the password block matches the restored choices.
    RestoreFormState(*this);
    SSWindowChange();
    SSEncryptClick();
}

void TSlideshowForm::SetColor(uint32_t color) {
    // Keeps only the low 24 bits, dropping any high byte of a stored or converted value.
    color_ = color & 0x00FFFFFFu;
    QPalette palette = SSColor->palette();
    palette.setColor(QPalette::Window, ColorFromTColor(color_));
    SSColor->setPalette(palette);
}

// The states are set again on every show: the size boxes, the swatch from SlideshowColor and the
// password block.
void TSlideshowForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    SSWindowChange();
    SetColor(SlideshowColor);
    SSEncryptClick();
    PasswordBlock->FormShow(false);
}

bool TSlideshowForm::eventFilter(QObject* watched, QEvent* event) {
    // The swatch reacts on release, and returning true keeps the label from handling the event as
    // well.
    if (watched == SSColor && event->type() == QEvent::MouseButtonRelease) {
        BGColorBtnClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TSlideshowForm::SSWindowChange() {
    const bool custom = SSWindow->currentIndex() == kCustom;
    for (QWidget* w : {static_cast<QWidget*>(SSWidth), static_cast<QWidget*>(SSHeight),
                       static_cast<QWidget*>(WidthLabel), static_cast<QWidget*>(XLabel),
                       static_cast<QWidget*>(HeightLabel)}) {
        w->setEnabled(custom);
    }
    // Leaving custom size empties both boxes, so SizeValue later gives 0 for each and the header
    // carries no size.
    if (!custom) {
        SSWidth->clear();
        SSHeight->clear();
    }
}

void TSlideshowForm::SSEncryptClick() {
    PasswordBlock->setEnabled(SSEncrypt->isChecked());
}

void TSlideshowForm::BGColorBtnClick() {
    QColor chosen = ColorFromTColor(color_);
    // The current colour seeds the dialog; if the dialog is cancelled, color_ stays as it was.
    if (Ui().ColorDialog(chosen)) {
        SetColor(TColorFromColor(chosen));
    }
}

// The checks run in order, and the first failure shows its message and leaves the dialog open;
// nothing is stored until all of them pass. With "0" seconds the time check fails first, even when
// the size is also invalid.
void TSlideshowForm::OkBtnClick() {
    int32_t ms = 0;
    if (!ParseDisplayTime(SSTime->text(), QLocale(), ms)) {
        ShowError(kInvalidTime);
        return;
    }
    if (SSWindow->currentIndex() == kCustom &&
        (SizeValue(*SSWidth) <= 0 || SizeValue(*SSHeight) <= 0)) {
        ShowError(QStringLiteral("Invalid width/height value"));
        return;
    }
    if (SSEncrypt->isChecked() && !PasswordBlock->CheckOnOk()) {
        return;
    }
    timePerSlide_ = ms;
    SaveFormState(*this);
    // The global colour changes only here, so a colour picked in a cancelled dialog is replaced by
    // the previous one at the next show.
    SlideshowColor = color_;
    accept();
}

void SSCreateClick(QWidget* mainWindow, const QStringList& selectedPaths) {
    const int n = int(selectedPaths.size());
    if (NoneSelected(n)) {
        return;
    }
    for (const QString& path : selectedPaths) {
        // A single encrypted-type file stops the whole command before the dialog opens, and the
        // message names the first one found.
        if (IsEncryptedType(path)) {
            ShowError(QStringLiteral("Cannot use TVX file in slideshow: ") + path);
            return;
        }
    }
    TSlideshowBuild build;
    {
        // The form lives only in this block, so it is closed and destroyed before the save dialog
        // and the build.
        TSlideshowForm form(mainWindow);
        form.FSPanel->setText(QStringLiteral("Files selected: ") + QString::number(n));
        if (Ui().RunModal(form) != QDialog::Accepted) {
            return;
        }
        TSlideshowHeader& h = build.Header;
        h.SetCaption(form.SSTitle->text());
        h.TimePerSlide = form.TimePerSlide();
        h.Fade = form.SSTrans->isChecked() ? 1 : 0;
        h.Loop = form.SSLoop->isChecked() ? 1 : 0;
        h.Width = SizeValue(*form.SSWidth);
        h.Height = SizeValue(*form.SSHeight);
        h.Color = form.Color();
        h.Encrypted = form.SSEncrypt->isChecked() ? 1 : 0;
        build.WindowSize = form.SSWindow->currentIndex();
        build.WithSounds = form.SSWav->isChecked();
        if (h.Encrypted) {
            // The password is taken only when encryption is on, after CheckOnOk has already passed
            // it.
            form.PasswordBlock->TakePassword(build.Password);
        }
    }
    // No ".exe": a file of that name is taken for a program of another system.
    TFileDialogRequest request;
    request.Caption = QStringLiteral("Save Exe Slideshow File");
    request.Filter = QStringLiteral("Slideshow programs (*)");
    request.OverwritePrompt = true;
    QString output;
    // A cancelled dialog or an empty name ends the command with nothing written.
    if (!Ui().SaveFileDialog(request, output) || output.isEmpty()) {
        return;
    }
    // A full path, so the success message and the later start both use it.
    build.OutputPath = QFileInfo(output).absoluteFilePath();
    build.StubPath = ReelplayStubPath.isEmpty()
                         ? QCoreApplication::applicationDirPath() + QStringLiteral("/Reelplay.stub")
                         : ReelplayStubPath;
    build.Sources = selectedPaths;

    TBuildResult result;
    QString error;
    TSlideshowBuilder builder(build);
    // A stub that cannot be used or an output that cannot be made is reported before the
    // progress window opens.
    if (!builder.Open(error)) {
        // The password is also cleared on this early return, so it is wiped whether the builder
        // opens or not.
        build.Password.Clear();
        ShowError(error);
        return;
    }
    {
        TBatch batch(mainWindow, QStringLiteral("Create Exe Slideshow"));
        // The lambda holds batch by reference, so NextSlide may be called only inside this block,
        // while the batch exists.
        build.NextSlide = [&batch](const QString& path) { return batch.Next(path); };
        result = builder.Build(error);
        build.Password.Clear();
        // Only Failed shows an error; any other result besides Built ends the command silently
        // below.
        if (result == TBuildResult::Failed) {
            ShowError(error);
        }
        batch.FinishQuietly();
    }
    if (result != TBuildResult::Built) {
        return;
    }
    // The offer to run comes only after a successful build, and an error is shown only when the
    // user chose OK and the start failed.
    if (MessageDlg(build.OutputPath + QStringLiteral(" has been created. Run it now?"),
                   TMsgDlgType::mtConfirmation, mbOK | mbCancel) == TModalResult::mrOk &&
        !StartSlideshowProgram(build.OutputPath)) {
        ShowError(QStringLiteral("Error opening ") + build.OutputPath);
    }
}
