/*
 * Shows help pages from the program's resources in one help window per owner, and opens the
 * highlighted menu item's topic on F1. A context number picks a page by its hundreds and an anchor
 * "c<number>" by the whole number, and 0 or an unknown hundreds falls back to the contents page.
 * InstallMenuHelp puts an event filter on a menu; on F1 the filter reads the highlighted item's
 * context, closes the open popups and queues ShowHelpContext, which finds or creates the owner's
 * THelpWindow.
 */
#include "app/HelpWindow.h"

#include "platform/ShellOpen.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

const char* const kHelpRoot = "qrc:/help/";

// A help context's hundreds name the menu: File, Folder, Bin, Image, Effects and Help.
const char* PageOfContext(int context) {
    // Context 305 gives bin.html, while 0 and 700 give null, which HelpTopicUrl turns into the
    // contents page.
    switch (context / 100) {
    case 1:
        return "file.html";
    case 2:
        return "folder.html";
    case 3:
        return "bin.html";
    case 4:
        return "image.html";
    case 5:
        return "effects.html";
    case 6:
        return "help.html";
    default:
        return nullptr;
    }
}

int ContextOf(const QAction* action) {
    // An action without the property gives 0, which stands for no topic.
    return action != nullptr ? action->property(kHelpContextProperty).toInt() : 0;
}

class TMenuHelpFilter : public QObject {
public:
    // Parented to the menu, so the filter is deleted along with it.
    TMenuHelpFilter(QMenu& menu, QWidget* owner) : QObject(&menu), owner_(owner) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (menu == nullptr) {
            return false;
        }
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Only plain F1 counts; Shift+F1 and other combinations are left to the menu.
            if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) {
                return false;
            }
            if (event->type() == QEvent::ShortcutOverride) {
                // Taken as a key press here, so no shortcut (Help Contents) runs for it.
                event->accept();
                return true;
            }
            // Read while the menu still has its active action, before the popups close.
            const int context = HighlightedHelpContext(*menu);
            // The open menus hold the keyboard; close them before the help window shows.
            while (QWidget* popup = QApplication::activePopupWidget()) {
                popup->close();
            }
            // A guarded copy: if the owner is destroyed before the queued call runs, the lambda
            // sees null and does nothing.
            QPointer<QWidget> owner = owner_;
            QMetaObject::invokeMethod(
                qApp,
                [owner, context] {
                    if (owner) {
                        ShowHelpContext(owner, context);
                    }
                },
                Qt::QueuedConnection);
            // F1 is consumed so the menu itself does not act on it.
            return true;
        }
        return false;
    }

private:
    QPointer<QWidget> owner_;
};

} // namespace

QUrl HelpContentsUrl() {
    return QUrl(QString::fromLatin1(kHelpRoot) + QStringLiteral("index.html"));
}

QUrl HelpTopicUrl(int context) {
    const char* page = PageOfContext(context);
    if (page == nullptr) {
        return HelpContentsUrl();
    }
    QUrl url(QString::fromLatin1(kHelpRoot) + QString::fromLatin1(page));
    // A whole hundred names only the page: 300 gives bin.html, and 305 gives bin.html#c305.
    if (context % 100 != 0) {
        url.setFragment(QStringLiteral("c%1").arg(context));
    }
    return url;
}

// A child of the owner that is its own top-level window, found later as a direct child and
// destroyed with the owner.
THelpWindow::THelpWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Tavro Help"));
    resize(640, 560);
    Browser = new QTextBrowser(this);
    Browser->setObjectName(QStringLiteral("HelpBrowser"));
    // Every link passes through LinkClicked, so only our pages and web addresses are followed.
    Browser->setOpenLinks(false);
    Browser->setOpenExternalLinks(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Browser);
    connect(Browser, &QTextBrowser::anchorClicked, this, &THelpWindow::LinkClicked);
}

void THelpWindow::ShowTopic(const QUrl& url) {
    Browser->setSource(url);
    show();
    raise();
    activateWindow();
}

void THelpWindow::LinkClicked(const QUrl& link) {
    // Resolved against the current page, so a relative link such as "image.html#c402" becomes a
    // full qrc address.
    const QUrl url = Browser->source().resolved(link);
    if (url.scheme() == QLatin1String("qrc") && url.path().startsWith(QLatin1String("/help/"))) {
        Browser->setSource(url);
    } else if (IsWebAddress(url)) {
        ShellOpen(url);
    }
    // Any other address (a file, another program's scheme) is ignored.
}

THelpWindow* HelpWindowOf(QWidget* owner) {
    if (owner == nullptr) {
        return nullptr;
    }
    // A direct-child search reuses the window made on an earlier call, so repeated calls share one
    // window per owner.
    auto* window = owner->findChild<THelpWindow*>(QString(), Qt::FindDirectChildrenOnly);
    return window != nullptr ? window : new THelpWindow(owner);
}

void Contents1Click(QWidget* owner) {
    if (THelpWindow* window = HelpWindowOf(owner)) {
        window->ShowTopic(HelpContentsUrl());
    }
}

void ShowHelpContext(QWidget* owner, int context) {
    if (THelpWindow* window = HelpWindowOf(owner)) {
        window->ShowTopic(HelpTopicUrl(context));
    }
}

int HighlightedHelpContext(const QMenu& menu) {
    // The highlighted item's own context wins when it is not zero.
    if (const int own = ContextOf(menu.activeAction())) {
        return own;
    }
    // Items without a topic of their own (the items of a submenu, a few Help items) use their
    // menu's, and a submenu without one its parent's.
    for (const QMenu* m = &menu; m != nullptr;) {
        if (const int context = ContextOf(m->menuAction())) {
            return context;
        }
        const QMenu* parentMenu = nullptr;
        // A submenu's menuAction is associated with the menus it was added to; the first QMenu
        // among them is taken as the parent, and a top menu has none, which ends the walk.
        for (QObject* o : m->menuAction()->associatedObjects()) {
            if (auto* candidate = qobject_cast<QMenu*>(o)) {
                parentMenu = candidate;
                break;
            }
        }
        m = parentMenu;
    }
    return 0;
}

void InstallMenuHelp(QMenu& menu, QWidget* owner) {
    // Each call adds a new filter, parented to the menu and living as long as the menu does.
    menu.installEventFilter(new TMenuHelpFilter(menu, owner));
}
