#pragma once
// The form-state store: a dialog opened again in the same run shows the values of its last OK.
// Kept in memory only; password boxes are never stored.
#include <QStringList>

class QWidget;

// Copies the form's control values into the store, replacing what the form stored before.
void SaveFormState(QWidget& form);
// Puts the stored values back into a newly created form; a form never saved keeps its defaults.
void RestoreFormState(QWidget& form);

// The store's entries ("Form.$saved=yes", "Form.Control=value"), for tests.
const QStringList& FormStateEntries();
void ClearFormState();
