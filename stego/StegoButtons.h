#pragma once
// The "Ok" (default) and "Cancel" buttons at the bottom right of the hidden-data dialogs.
class QHBoxLayout;
class QPushButton;
class QWidget;

// Creates both buttons on `form` and returns the row that holds them.
QHBoxLayout* NewOkCancelRow(QWidget& form, QPushButton*& okBtn, QPushButton*& cancelBtn);
