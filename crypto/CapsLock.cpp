/*
 * Reports Caps Lock through a replaceable probe or, when none is set, the X11 query, and keeps a
 * warning label in step with it. WatchCapsLock attaches a watcher, owned by the form, as an event
 * filter on the form and all its widgets. Show and key events make the watcher re-query and set
 * the label's visibility, and child-added events extend the filter to new widgets.
 */
#include "crypto/CapsLock.h"

#include "crypto/X11CapsLock.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace {

std::function<bool()>& Probe() {
    // An empty function here means no override is set.
    static std::function<bool()> probe;
    return probe;
}

class TCapsLockWatcher : public QObject {
public:
    // Parented to the form, so Qt deletes the watcher along with it; the QPointer becomes null if
    // the label is destroyed first.
    TCapsLockWatcher(QWidget& form, QWidget& warning) : QObject(&form), warning_(&warning) {}

    void Update() {
        if (warning_) {
            warning_->setVisible(CapsLockOn());
        }
    }

    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            Update();
            break;
        case QEvent::ChildAdded:
            // Widgets added after watching began, along with their descendants, get the filter
            // too.
            if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) {
                Watch(*child);
            }
            break;
        default:
            break;
        }
        // Returning false lets every event reach its widget; the filter only observes.
        return false;
    }

    void Watch(QWidget& w) {
        w.installEventFilter(this);
        for (QWidget* child : w.findChildren<QWidget*>()) {
            child->installEventFilter(this);
        }
    }

private:
    QPointer<QWidget> warning_;
};

} // namespace

bool CapsLockOn() {
    if (Probe()) {
        return Probe()();
    }
    bool on = false;
    // The query reports success separately, and a failed query counts as off.
    return X11CapsLockState(on) && on;
}

void SetCapsLockProbe(std::function<bool()> probe) {
    Probe() = std::move(probe);
}

QLabel* NewCapsWarning(QWidget* parent) {
    auto* label = new QLabel(QStringLiteral("(Caps Lock On)"), parent);
    label->setObjectName(QStringLiteral("CapsWarning"));
    label->setStyleSheet(QStringLiteral("color: red;"));
    label->setVisible(false);
    return label;
}

void WatchCapsLock(QWidget& form, QWidget& warning) {
    auto* watcher = new TCapsLockWatcher(form, warning);
    watcher->Watch(form);
    // Sets the label at once, before any show or key event arrives.
    watcher->Update();
}
