#pragma once
// "Create Exe Slideshow...": the options dialog and the command that turns the selected images
// into a stand-alone slideshow program.
#include <QDialog>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TPasswordBlock;

// The background colour of the player window as 0x00BBGGRR: black at start, kept for the run.
extern uint32_t SlideshowColor;

// Reads a display time in seconds as the user's locale writes numbers (group separators refused)
// into whole milliseconds, the typed seconds times 1000 truncated towards zero. False for no
// number, exactly 0, or one whose milliseconds do not fit 32 bits.
bool ParseDisplayTime(const QString& text, const QLocale& locale, int32_t& milliseconds);

class TSlideshowForm : public QDialog {
    Q_OBJECT
public:
    explicit TSlideshowForm(QWidget* parent = nullptr);

    enum { kFitFirst = 0, kFitLargest = 1, kFullScreen = 2, kCustom = 3 };

    QLabel* FSPanel = nullptr;
    QLineEdit* SSTitle = nullptr;
    QLineEdit* SSTime = nullptr;
    QComboBox* SSWindow = nullptr;
    QLabel* WidthLabel = nullptr;
    QLabel* XLabel = nullptr;
    QLabel* HeightLabel = nullptr;
    QLineEdit* SSWidth = nullptr;
    QLineEdit* SSHeight = nullptr;
    QCheckBox* SSTrans = nullptr;
    QCheckBox* SSLoop = nullptr;
    QCheckBox* SSWav = nullptr;
    QLabel* SSColor = nullptr;
    QPushButton* BGColorBtn = nullptr;
    QCheckBox* SSEncrypt = nullptr;
    TPasswordBlock* PasswordBlock = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // The colour shown in SSColor, as 0x00BBGGRR.
    uint32_t Color() const { return color_; }
    void SetColor(uint32_t color);
    // The display time accepted by the last OK.
    int32_t TimePerSlide() const { return timePerSlide_; }

public slots:
    void SSWindowChange();
    void SSEncryptClick();
    void BGColorBtnClick();
    void OkBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    uint32_t color_ = 0;
    int32_t timePerSlide_ = 0;
};

// Where the player stub is: "Reelplay.stub" beside the running program unless set (tests).
extern QString ReelplayStubPath;
// Starts a built program; false when it cannot be started. Replaceable for tests.
extern std::function<bool(const QString& program)> StartSlideshowProgram;

// The command on the selected entries of the current list, in list order. `mainWindow` is
// disabled while the program is written.
void SSCreateClick(QWidget* mainWindow, const QStringList& selectedPaths);
