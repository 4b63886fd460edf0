#pragma once
// The About box: the product's name and version, the maker, a link to the maker's web site and
// the screen's video mode.
#include <QDialog>

class QLabel;
class QPushButton;
class TLinkLabel;

// "Video mode: 1920 x 1080, 32 bit color" for a screen of that size in device pixels and depth.
QString VideoModeText(int width, int height, int bitsPerPixel);

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);

    QLabel* TitleLabel = nullptr;
    QLabel* VersionLabel = nullptr;
    TLinkLabel* Label5 = nullptr;
    QPushButton* OkBtn = nullptr;
    QLabel* Panel1 = nullptr;

public slots:
    void FormShow();
    void Label5Click();

protected:
    void showEvent(QShowEvent* event) override;
};

// The bits a screen of `depth` colour bits stores each pixel in (32 for 24).
int BitsPerPixelOfDepth(int depth);
// The bits per pixel of the screen the widget is on.
int ScreenBitsPerPixel(const QWidget& widget);

// "About...": shows the box modally.
void About1Click(QWidget* owner);
// "Tavenor web page": opens the product's page in the browser.
void Website1Click();
