/*
 * Builds and runs the About box. The constructor lays out the labels, a link label and the Ok
 * button, and connects Ok to accept and the link to opening the web site. About1Click fills in the
 * version after construction and before the box runs. Each time the program shows the box, it
 * moves focus to Ok and writes the screen's size in device pixels and its bits per pixel into the
 * bottom panel.
 */
#include "app/About.h"

#include "app/ProgramVersion.h"
#include "app/VersionReply.h"
#include "platform/General.h"
#include "platform/LinkLabel.h"
#include "platform/ShellOpen.h"
#include "platform/Ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

QString VideoModeText(int width, int height, int bitsPerPixel) {
    return QStringLiteral("Video mode: %1 x %2, %3 bit color")
        .arg(width)
        .arg(height)
        .arg(bitsPerPixel);
}

// A depth of 0 or less meets the first unit and gives 0. A depth above 32 falls through to the
// rounding below.
int BitsPerPixelOfDepth(int depth) {
    // A pixel is stored in a whole unit of memory: a screen of 24 colour bits (X's usual depth)
    // keeps each pixel in 32 bits, one of 15 or 16 bits in 16.
    for (const int unit : {1, 2, 4, 8, 16, 32}) {
        if (depth <= unit) {
            return depth > 0 ? unit : 0;
        }
    }
    // Rounds up to a multiple of 32: a depth of 40 gives (40 + 31) / 32 * 32 = 64.
    return (depth + 31) / 32 * 32;
}

int ScreenBitsPerPixel(const QWidget& widget) {
    const QScreen* screen = widget.screen();
    // A widget that is on no screen reports 0 bits.
    return screen != nullptr ? BitsPerPixelOfDepth(screen->depth()) : 0;
}

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("About"));
    // CustomizeWindowHint with only the title hint leaves a title bar without close, minimise or
    // maximise buttons. The box is left by Ok, or by Escape through QDialog.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(377, 257);

    // Each label is parented to the dialog, which deletes it. Plain text keeps any markup in the
    // text from being rendered.
    auto centred = [this](const QString& text, const char* name) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        return label;
    };
    TitleLabel = centred(QStringLiteral("Tavenor"), "TitleLabel");
    QFont title(QStringLiteral("Times New Roman"), 28, QFont::Bold);
    title.setStyleHint(QFont::Serif);
    TitleLabel->setFont(title);
    QPalette maroon = TitleLabel->palette();
    maroon.setColor(QPalette::WindowText, QColor(0x80, 0, 0));
    TitleLabel->setPalette(maroon);
    VersionLabel = centred(QString(), "VersionLabel");
    QFont bold = font();
    bold.setBold(true);
    VersionLabel->setFont(bold);
    auto* notice =
        centred(QStringLiteral("Copyright \u00A9 Orrendale. All rights reserved."), "NoticeLabel");
    auto* maker = centred(QStringLiteral("Orrendale"), "MakerLabel");
    Label5 = new TLinkLabel(this);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setAlignment(Qt::AlignCenter);
    Label5->setText(VersionLabelText(Settings.WebSiteURL));
    OkBtn = new QPushButton(QStringLiteral("Ok"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    Panel1 = new QLabel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setTextFormat(Qt::PlainText);
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    Panel1->setFixedHeight(20);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TitleLabel);
    layout->addWidget(VersionLabel);
    layout->addSpacing(8);
    layout->addWidget(notice);
    layout->addWidget(maker);
    layout->addWidget(Label5);
    layout->addStretch(1);
    layout->addLayout(buttons);
    layout->addWidget(Panel1);

    // Ok comes first for the keyboard: Enter closes the box, Tab reaches the link.
    QWidget::setTabOrder(OkBtn, Label5);

    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(Label5, &TLinkLabel::Clicked, this, &TAboutForm::Label5Click);
}

void TAboutForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Shows sent by the window system, such as a restore, are spontaneous and change nothing. Only
    // a show by the program moves focus and refreshes the panel.
    if (!event->spontaneous()) {
        OkBtn->setFocus(Qt::OtherFocusReason);
        FormShow();
    }
}

void TAboutForm::FormShow() {
    const QScreen* s = screen();
    // Geometry is in device-independent pixels: 1280 x 720 at a ratio of 1.5 becomes 1920 x 1080.
    // Without a screen the size is the invalid QSize().
    const QSize size = s != nullptr ? s->geometry().size() * s->devicePixelRatio() : QSize();
    Panel1->setText(VideoModeText(size.width(), size.height(), ScreenBitsPerPixel(*this)));
}

void TAboutForm::Label5Click() {
    ShellOpen(Settings.WebSiteURL);
}

void About1Click(QWidget* owner) {
    TAboutForm form(owner);
    // The constructor leaves the version label empty, so it is filled here before the box is
    // shown.
    form.VersionLabel->setText(QStringLiteral("Version ") + QLatin1String(kProgramVersion));
    Ui().RunModal(form);
}

void Website1Click() {
    ShellOpen(Settings.ProductURL);
}
