#pragma once
// A framed group of radio buttons with one selected item index (-1 for none), the kind of control
// many dialogs use for a choice among a few options.
#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;
class QGridLayout;

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TRadioGroup(const QString& caption, QWidget* parent = nullptr);
    void SetItems(const QStringList& items);
    // Lays the items out in this many columns, filled top to bottom and then left to right
    // (1 by default).
    void SetColumns(int columns);
    QStringList Items() const;
    int ItemIndex() const;
    // Selects an item; an index out of range selects nothing.
    void SetItemIndex(int index);
    QRadioButton* Button(int index) const;
    int Count() const;

signals:
    void Clicked(int index);

private:
    QButtonGroup* group_;
    QGridLayout* layout_;
    int columns_ = 1;

    void Arrange();
};
