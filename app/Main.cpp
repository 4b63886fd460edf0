#include "app/Main.h"

#include "crypto/KnownPasswords.h"
#include "crypto/PrngEntropyHook.h"
#include "platform/General.h"
#include "platform/SettingsStore.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

TMainForm* MainForm = nullptr;
QString LastDir;
QString LastCopyDir;

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MainForm"));
    FormCreate();
}

TMainForm::~TMainForm() {
    // The passwords of this run never outlive the window that holds them.
    KnownPasswords.Clear();
    if (MainForm == this) {
        MainForm = nullptr;
    }
}

void TMainForm::FormCreate() {
    setWindowTitle(QStringLiteral("Tavenor 3.10"));

    auto* fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* exit1 = fileMenu->addAction(QStringLiteral("E&xit"));
    exit1->setObjectName(QStringLiteral("Exit1"));
    connect(exit1, &QAction::triggered, this, &TMainForm::Exit1Click);

    auto* viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    Viewimages1 = viewMenu->addAction(QStringLiteral("Images"));
    Viewimages1->setObjectName(QStringLiteral("Viewimages1"));
    Viewimages1->setCheckable(true);
    Viewthumbnails1 = viewMenu->addAction(QStringLiteral("Thumbnails"));
    Viewthumbnails1->setObjectName(QStringLiteral("Viewthumbnails1"));
    Viewthumbnails1->setCheckable(true);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    LeftPanel = new QWidget(Splitter1);
    LeftPanel->setObjectName(QStringLiteral("LeftPanel"));
    auto* leftLayout = new QVBoxLayout(LeftPanel);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(LeftPanel);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    FileMgrPage = new QWidget;
    FileMgrPage->setObjectName(QStringLiteral("FileMgrPage"));
    ImageBinPage = new QWidget;
    ImageBinPage->setObjectName(QStringLiteral("ImageBinPage"));
    PageControl1->addTab(FileMgrPage, QStringLiteral("File Manager"));
    PageControl1->addTab(ImageBinPage, QStringLiteral("Image Bin"));
    leftLayout->addWidget(PageControl1);
    auto* preview = new QLabel(Splitter1);
    preview->setObjectName(QStringLiteral("ImagePreview"));
    preview->setAlignment(Qt::AlignCenter);
    Splitter1->setStretchFactor(1, 1);
    setCentralWidget(Splitter1);
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));

    LoadSettings();
    // Every event the application delivers stirs the random generator's pool.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        InstallPrngEntropyHook(*app);
    }
}

namespace {

// The area a window may take on the screen it is on; a hand-edited size larger than that would
// give a window nobody can use, which would then be saved back.
QSize AvailableSize(const QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : QSize(INT_MAX, INT_MAX);
}

int ClampToScreen(int value, int available) {
    return std::clamp(value, 1, std::max(1, available));
}

} // namespace

void TMainForm::LoadSettings() {
    TSettingsStore s;
    const QSize available = AvailableSize(*this);
    resize(ClampToScreen(s.ReadInteger("MainWidth", 800), available.width()), height());
    NormalWidth = width();
    resize(width(), ClampToScreen(s.ReadInteger("MainHeight", 570), available.height()));
    NormalHeight = height();
    if (s.ReadBool("MainMax", false)) {
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    const int listWidth = s.ReadInteger("ListWidth", 0);
    if (listWidth > 0) {
        LeftPanel->resize(listWidth, LeftPanel->height());
        Splitter1->setSizes({listWidth, std::max(1, NormalWidth - listWidth)});
    }
    LastDir = s.ReadString("LastDir", QString());
    LastCopyDir = s.ReadString("LastCopyDir", QString());
    FavoriteDirs = s.ReadString("FavoriteDirs", QString());
    LoadSettingsRecord(s, Settings);
    Viewimages1->setChecked(s.ReadBool("ShowImages", true));
    Viewthumbnails1->setChecked(s.ReadBool("ShowThumbs", true));
}

void TMainForm::SaveSettings() {
    TSettingsStore s;
    s.WriteString("ProgramPath", QCoreApplication::applicationFilePath());
    const QSize available = AvailableSize(*this);
    s.WriteInteger("MainWidth", ClampToScreen(NormalWidth, available.width()));
    s.WriteInteger("MainHeight", ClampToScreen(NormalHeight, available.height()));
    s.WriteInteger("ListWidth", LeftPanel->width());
    // A window minimised from maximised is not maximised at exit: it comes back normal.
    s.WriteBool("MainMax", isMaximized() && !isMinimized());
    s.WriteString("LastDir", Settings.StartLastFolder ? LastDir : QString());
    s.WriteString("LastCopyDir", LastCopyDir);
    s.WriteString("FavoriteDirs", FavoriteDirs);
    SaveSettingsRecord(s, Settings);
    s.WriteBool("ShowImages", Viewimages1->isChecked());
    s.WriteBool("ShowThumbs", Viewthumbnails1->isChecked());
    s.Flush();
}

void TMainForm::UpdatePageCaptions() {
    PageControl1->setTabText(0, QStringLiteral("File Manager: 0"));
    PageControl1->setTabText(1, QStringLiteral("Image Bin: 0"));
}

bool TMainForm::IsFileManagerActive() const {
    return PageControl1->currentWidget() == FileMgrPage;
}

void TMainForm::Exit1Click() {
    close();
}

void TMainForm::FormCloseQuery() {
    SaveSettings();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // The close is never refused; the settings are saved once per close.
    if (!closing_) {
        closing_ = true;
        FormCloseQuery();
    }
    event->accept();
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
        NormalWidth = width();
        NormalHeight = height();
    }
}
