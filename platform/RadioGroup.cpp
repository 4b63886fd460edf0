/*
 * A framed set of radio buttons in an exclusive button group whose ids equal the item indexes.
 * SetItems rebuilds the buttons, Arrange places them column by column, and the checked id is the
 * selected index.
 */
#include "platform/RadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>
#include <algorithm>

TRadioGroup::TRadioGroup(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this)), layout_(new QGridLayout(this)) {
    group_->setExclusive(true);
    connect(group_, &QButtonGroup::idClicked, this, &TRadioGroup::Clicked);
}

void TRadioGroup::SetItems(const QStringList& items) {
    // Old buttons are deleted so that ids 0..n-1 can be handed out again without clashing.
    for (QAbstractButton* b : group_->buttons()) {
        group_->removeButton(b);
        delete b;
    }
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        group_->addButton(b, i);
    }
    Arrange();
}

void TRadioGroup::SetColumns(int columns) {
    columns_ = std::max(1, columns);
    Arrange();
}

void TRadioGroup::Arrange() {
    const int n = Count();
    // Rows are rounded up: 5 items in 2 columns give 3 rows, so item 3 lands at row 0, column 1.
    const int rows = std::max(1, (n + columns_ - 1) / columns_);
    for (int i = 0; i < n; ++i) {
        QAbstractButton* b = group_->button(i);
        // Removing the button first keeps it from sitting in the layout twice when a new column
        // count moves it.
        layout_->removeWidget(b);
        layout_->addWidget(b, i % rows, i / rows);
    }
}

QStringList TRadioGroup::Items() const {
    QStringList out;
    for (int i = 0; i < Count(); ++i) {
        out << group_->button(i)->text();
    }
    return out;
}

int TRadioGroup::ItemIndex() const {
    return group_->checkedId();
}

void TRadioGroup::SetItemIndex(int index) {
    if (QAbstractButton* b = group_->button(index)) {
        b->setChecked(true);
        return;
    }
    // No item: an exclusive group cannot uncheck its checked button directly.
    if (QAbstractButton* checked = group_->checkedButton()) {
        // With no button checked, checkedId() returns -1, so ItemIndex reports that nothing is
        // selected.
        group_->setExclusive(false);
        checked->setChecked(false);
        group_->setExclusive(true);
    }
}

QRadioButton* TRadioGroup::Button(int index) const {
    return qobject_cast<QRadioButton*>(group_->button(index));
}

int TRadioGroup::Count() const {
    return static_cast<int>(group_->buttons().size());
}
