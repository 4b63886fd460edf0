#pragma once
// The Preferences dialog: it copies the preferences record into its controls when shown and
// writes them back on OK; the window then applies what must take effect at once.
#include <QDialog>
#include <QLocale>
#include <QString>
#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class TRadioGroup;
struct TSettings;

// The page that was active at the last OK; 0 at start, never stored.
extern int LastPrefPage;

// A time box's text (seconds, as the locale writes numbers) in milliseconds, rounded to the
// nearest, halves to even. Not a number, or not finite, is 0; a value past the 32-bit range is
// clamped. A negative time is kept as typed.
int32_t PrefTimeToMilliseconds(const QString& text, const QLocale& locale = QLocale());
// Milliseconds as a time box shows them: seconds with three decimals, no group separators.
QString PrefTimeText(int32_t milliseconds, const QLocale& locale = QLocale());

class TPrefForm : public QDialog {
    Q_OBJECT
public:
    explicit TPrefForm(QWidget* parent = nullptr);

    QTabWidget* PageControl1 = nullptr;
    // Files
    TRadioGroup* ImageFilterGroup = nullptr;
    QCheckBox* SoundBox = nullptr;
    QCheckBox* ProgressBox = nullptr;
    QCheckBox* StartFolderBox = nullptr;
    QCheckBox* ShowHiddenBox = nullptr;
    QLabel* RegularLabel = nullptr;
    QListWidget* RegularTypesList = nullptr;
    QPushButton* AddRegularBtn = nullptr;
    QPushButton* DelRegularBtn = nullptr;
    QPushButton* ResetRegularBtn = nullptr;
    QPushButton* ToggleRegularBtn = nullptr;
    QLabel* EncryptedLabel = nullptr;
    QListWidget* EncryptedTypesList = nullptr;
    QPushButton* AddEncryptedBtn = nullptr;
    QPushButton* DelEncryptedBtn = nullptr;
    QPushButton* ResetEncryptedBtn = nullptr;
    QPushButton* ToggleEncryptedBtn = nullptr;
    // Slideshow
    QComboBox* SSTransitionBox = nullptr;
    QLineEdit* SSTransTimeBox = nullptr;
    QLineEdit* SSPauseBox = nullptr;
    QCheckBox* SSLoopBox = nullptr;
    QCheckBox* SSReverseBox = nullptr;
    QCheckBox* SSFullScreenBox = nullptr;
    // Thumbnails
    TRadioGroup* ThumbSizeGroup = nullptr;
    QCheckBox* ThumbShadowBox = nullptr;
    QCheckBox* ThumbNameBox = nullptr;
    // Resampling
    TRadioGroup* ThumbResampleGroup = nullptr;
    TRadioGroup* PreviewResampleGroup = nullptr;
    TRadioGroup* FullResampleGroup = nullptr;
    // Misc
    QFrame* BGColorPanel = nullptr;
    QPushButton* BGColorBtn = nullptr;
    QCheckBox* ModWarningsBox = nullptr;
    QCheckBox* ExpandToFitBox = nullptr;

    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // Fills a type list from a type list string ("+.JPG|.GIF|"): one line per entry, sorted,
    // checked for a "+" entry; text after the last "|" is ignored.
    static void LoadTypeList(QListWidget& list, const QString& types);
    // The type list string of a list, in its (sorted) line order.
    static QString BuildTypeList(const QListWidget& list);
    // The colour of the swatch, as 0x00BBGGRR.
    uint32_t PanelColor() const { return panelColor_; }

public slots:
    void FormShow();
    void OkBtnClick();
    void ImageFilterGroupClick();
    void AddRegularBtnClick();
    void DelRegularBtnClick();
    void ResetRegularBtnClick();
    void ToggleRegularBtnClick();
    void AddEncryptedBtnClick();
    void DelEncryptedBtnClick();
    void ResetEncryptedBtnClick();
    void ToggleEncryptedBtnClick();
    void BGColorBtnClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    uint32_t panelColor_ = 0;

    void SetPanelColor(uint32_t color);
    void AddType(QListWidget& own, QListWidget& other, bool regular);
    void DeleteType(QListWidget& list);
    void ResetTypes(QListWidget& list, const QString& defaults);
};

// What the window does after OK.
struct TPrefHost {
    QWidget* Window = nullptr;
    std::function<void()> ApplyPreviewResample;
    // The preview's enlarging of small pictures, then a new layout of the shown picture.
    std::function<void(bool expand)> SetExpandToFit;
    std::function<bool()> IsFileManagerActive;
    // The folder list read again, keeping the selection.
    std::function<void()> RefreshFileList;
    std::function<void()> LoadThumbnails;
};

// "Preferences...": shows the dialog modally and applies the preferences after OK.
void Preferences1Click(const TPrefHost& host);
