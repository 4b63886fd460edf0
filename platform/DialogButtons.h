#pragma once
// The "Ok" (default) and "Cancel" buttons at the bottom right of a dialog.
class QHBoxLayout;
class QPushButton;
class QWidget;

// Creates both buttons on `form` and returns the row that holds them.
QHBoxLayout* NewOkCancelRow(QWidget& form, QPushButton*& okBtn, QPushButton*& cancelBtn);
