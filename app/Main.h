#pragma once
// The main window: it owns what lives for the whole run and loads and saves the settings.
#include <QMainWindow>
#include <QString>

class QAction;
class QSplitter;
class QTabWidget;
class QWidget;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    void LoadSettings();
    void SaveSettings();
    // Sets the page tabs to "File Manager: n" and "Image Bin: n".
    void UpdatePageCaptions();
    bool IsFileManagerActive() const;

    // The size of the window when it was last neither maximised nor minimised.
    int NormalWidth = 0;
    int NormalHeight = 0;
    // The favourite folders, one per line, kept as stored so an exit writes them back unchanged.
    QString FavoriteDirs;

    QTabWidget* PageControl1 = nullptr;
    QWidget* FileMgrPage = nullptr;
    QWidget* ImageBinPage = nullptr;
    QWidget* LeftPanel = nullptr;
    QSplitter* Splitter1 = nullptr;
    QAction* Viewimages1 = nullptr;
    QAction* Viewthumbnails1 = nullptr;

public slots:
    void Exit1Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormCreate();
    void FormCloseQuery();
    bool closing_ = false;
};

extern TMainForm* MainForm;
extern QString LastDir;
extern QString LastCopyDir;
