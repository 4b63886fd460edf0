#pragma once
// The favourite folders dialog: the list of favourite folders in menu order, with buttons to move
// an entry up or down and to remove it.
#include <QDialog>

class QListWidget;
class QPushButton;

class TFavForm : public QDialog {
    Q_OBJECT
public:
    explicit TFavForm(QWidget* parent = nullptr);

    QListWidget* FavListBox = nullptr;
    QPushButton* UpBtn = nullptr;
    QPushButton* DownBtn = nullptr;
    QPushButton* RemoveBtn = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    void SetLines(const QStringList& lines);
    QStringList Lines() const;

public slots:
    void UpBtnClick();
    void DownBtnClick();
    void RemoveBtnClick();
};
