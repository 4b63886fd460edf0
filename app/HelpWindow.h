#pragma once
// The built-in help: HTML pages compiled into the program, one per menu with an anchor per item
// and a contents page, shown in one non-modal window that belongs to the main window (it closes
// with it). F1 on a highlighted menu item opens that item's topic.
#include <QUrl>
#include <QWidget>

class QMenu;
class QTextBrowser;

// The property of a menu item (and of a menu's own action) that holds its help context number.
inline constexpr char kHelpContextProperty[] = "HelpContext";

// The page and anchor of a help context number; the contents for 0 and unknown numbers.
QUrl HelpTopicUrl(int context);
// The contents page.
QUrl HelpContentsUrl();

class THelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit THelpWindow(QWidget* owner);

    QTextBrowser* Browser = nullptr;

    void ShowTopic(const QUrl& url);

private:
    void LinkClicked(const QUrl& url);
};

// The help window of `owner`, made on first use and reused after.
THelpWindow* HelpWindowOf(QWidget* owner);
// "Help Contents".
void Contents1Click(QWidget* owner);
// Opens the topic of a help context number.
void ShowHelpContext(QWidget* owner, int context);
// The help context of the item highlighted in `menu`: the item's own, else the menu's, else
// that of the menu it belongs to.
int HighlightedHelpContext(const QMenu& menu);
// Makes F1 on a highlighted item of `menu` open that item's topic in `owner`'s help window. The
// key is used up, so the "Help Contents" shortcut does not run as well.
void InstallMenuHelp(QMenu& menu, QWidget* owner);
