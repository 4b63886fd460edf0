/*
 * Keeps an in-memory list of "Form.Control=value" strings, sorted ignoring case, shared by every
 * dialog for the whole run. SaveFormState drops the form's old entries, adds a "$saved=yes" marker
 * and one entry per storable control. RestoreFormState does nothing without that marker, then
 * looks each control up by a case-insensitive prefix search. Both walk the same control list and
 * skip secret line edits. Flags are stored as "-1" or "0", other values as decimal numbers or raw
 * text.
 */
#include "platform/FormState.h"

#include "platform/PasswordBoxMark.h"
#include "platform/RadioGroup.h"
#include "platform/SettingsStore.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <algorithm>

namespace {

// Sorted without regard to letter case; a name looked up ignores case too.
QStringList& Store() {
    static QStringList store;
    return store;
}

bool LessNoCase(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

void Add(const QString& entry) {
    QStringList& s = Store();
    // The binary search keeps the list sorted; an entry equal to an existing one apart from case
    // ("opts.name=X" against "Opts.Name=x") is dropped. An entry with the same key but a different
    // value is inserted beside the old one, which is why SaveFormState removes the form's entries
    // first.
    auto it = std::lower_bound(s.begin(), s.end(), entry, LessNoCase);
    if (it != s.end() && QString::compare(*it, entry, Qt::CaseInsensitive) == 0) {
        return; // duplicates are ignored
    }
    s.insert(it, entry);
}

QString Value(const QString& name) {
    // This is a linear scan for the first entry that starts with the name plus "=", ignoring case.
    // For "Opts.Width", the entry "Opts.Width=5" yields "5"; when nothing matches, the result is
    // an empty string.
    const QString prefix = name + QLatin1Char('=');
    for (const QString& e : Store()) {
        if (e.startsWith(prefix, Qt::CaseInsensitive)) {
            return e.mid(prefix.size());
        }
    }
    return {};
}

// A password box is never stored: marked as one, hiding its text, or named as the password
// boxes of the dialogs are (also while a "show password" option unmasks it).
bool IsSecretBox(const QLineEdit& edit) {
    return IsPasswordBox(edit) || edit.echoMode() != QLineEdit::Normal ||
           edit.objectName() == QLatin1String("Password1") ||
           edit.objectName() == QLatin1String("Password2");
}

// The controls a form holds itself, in creation order: parts of composite controls (the edit box
// of a spin edit or combo box, the buttons of a radio group) belong to their control.
QList<QWidget*> Controls(QWidget& form) {
    QList<QWidget*> out;
    for (QWidget* w : form.findChildren<QWidget*>()) {
        // Unnamed widgets cannot be keyed, and names starting with "qt_" belong to Qt's own
        // internal children.
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"))) {
            continue;
        }
        bool part = false;
        // Any spin box, combo box or radio group between the widget and the form makes it a part,
        // however deep it sits.
        for (QWidget* p = w->parentWidget(); p && p != &form; p = p->parentWidget()) {
            if (qobject_cast<QAbstractSpinBox*>(p) || qobject_cast<QComboBox*>(p) ||
                qobject_cast<TRadioGroup*>(p)) {
                part = true;
                break;
            }
        }
        if (!part) {
            out << w;
        }
    }
    return out;
}

QString Flag(bool on) {
    // True is stored as "-1"; on restore, any nonzero number checks the box.
    return on ? QStringLiteral("-1") : QStringLiteral("0");
}

} // namespace

void SaveFormState(QWidget& form) {
    const QString prefix = form.objectName() + QLatin1Char('.');
    QStringList& s = Store();
    // The loop runs backwards so that each removal shifts only entries already checked.
    for (qsizetype i = s.size() - 1; i >= 0; --i) {
        if (s[i].startsWith(prefix, Qt::CaseSensitive)) {
            s.removeAt(i);
        }
    }
    // The marker tells a form saved with no storable controls apart from one never saved.
    Add(prefix + QStringLiteral("$saved=yes"));
    for (QWidget* w : Controls(form)) {
        QString value;
        // Secret line edits get no entry, and widgets of other types, such as a double spin box,
        // are skipped.
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            if (IsSecretBox(*e)) {
                continue;
            }
            value = e->text();
        } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
            value = Flag(c->isChecked());
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            value = QString::number(c->currentIndex());
        } else if (auto* g = qobject_cast<TRadioGroup*>(w)) {
            value = QString::number(g->ItemIndex());
        } else if (auto* r = qobject_cast<QRadioButton*>(w)) {
            value = Flag(r->isChecked());
        } else if (auto* t = qobject_cast<QSlider*>(w)) {
            value = QString::number(t->value());
        } else if (auto* sp = qobject_cast<QSpinBox*>(w)) {
            value = QString::number(sp->value());
        } else {
            continue;
        }
        Add(prefix + w->objectName() + QLatin1Char('=') + value);
    }
}

void RestoreFormState(QWidget& form) {
    const QString prefix = form.objectName() + QLatin1Char('.');
    if (Value(prefix + QStringLiteral("$saved")) != QLatin1String("yes")) {
        return;
    }
    for (QWidget* w : Controls(form)) {
        // A control without an entry gets an empty string here, so a line edit added after the
        // save is cleared.
        const QString v = Value(prefix + w->objectName());
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            if (!IsSecretBox(*e)) {
                e->setText(v);
            }
        } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
            c->setChecked(ParseDecimalInt(v, 0) != 0);
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            c->setCurrentIndex(ParseDecimalInt(v, 0));
        } else if (auto* g = qobject_cast<TRadioGroup*>(w)) {
            g->SetItemIndex(ParseDecimalInt(v, 0));
        } else if (auto* r = qobject_cast<QRadioButton*>(w)) {
            r->setChecked(ParseDecimalInt(v, 0) != 0);
        } else if (auto* t = qobject_cast<QSlider*>(w)) {
            t->setValue(ParseDecimalInt(v, 0));
        } else if (auto* sp = qobject_cast<QSpinBox*>(w)) {
            sp->setValue(ParseDecimalInt(v, 0));
        }
    }
}

const QStringList& FormStateEntries() {
    return Store();
}

void ClearFormState() {
    Store().clear();
}
