/*
 * Tags a control with a boolean dynamic Qt property and reads it back; an unmarked control reads
 * false.
 */
#include "platform/PasswordBoxMark.h"

#include <QObject>
#include <QVariant>

static const char* const kPasswordBoxProperty = "tavenorPasswordBox";

void MarkAsPasswordBox(QObject& control) {
    control.setProperty(kPasswordBoxProperty, true);
}

bool IsPasswordBox(const QObject& control) {
    return control.property(kPasswordBoxProperty).toBool();
}
