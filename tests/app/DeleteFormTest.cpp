/*
 * Checks the delete dialog's title, its six methods and its plain-text header. It also checks that
 * only an accepted choice is remembered for the next dialog, and how the method buttons are laid
 * out.
 */
#include "app/DeleteForm.h"

#include "platform/FormState.h"
#include "platform/RadioGroup.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

TEST(DeleteForm, SixMethodsAndTheLastChoiceIsKeptForTheRun) {
    // Remembered choices from other tests would change the starting index.
    ClearFormState();
    {
        TDeleteForm form;
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Delete"));
        EXPECT_EQ(form.DeleteMethod->Items(),
                  (QStringList{"Normal", "Recycle Bin", "1-Pass Wipe", "3-Pass Wipe", "7-Pass Wipe",
                               "35-Pass Wipe"}));
        EXPECT_EQ(form.DeleteMethod->ItemIndex(), 0);
        EXPECT_EQ(form.Header->textFormat(), Qt::PlainText);
        form.DeleteMethod->SetItemIndex(3);
        form.CancelBtn->click();
    }
    {
        TDeleteForm form;
        EXPECT_EQ(form.DeleteMethod->ItemIndex(), 0) << "Cancel remembers nothing";
        form.DeleteMethod->SetItemIndex(4);
        form.OKBtn->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    TDeleteForm again;
    // Index 4, "7-Pass Wipe", was accepted by the second form.
    EXPECT_EQ(again.DeleteMethod->ItemIndex(), 4);
    // Six methods in three columns of two.
    again.show();
    // Buttons 2 and 4 share button 0's row to its right, and button 1 lies below it, so the
    // methods fill each column top to bottom.
    for (int column : {1, 2}) {
        EXPECT_EQ(again.DeleteMethod->Button(2 * column)->y(), again.DeleteMethod->Button(0)->y());
        EXPECT_GT(again.DeleteMethod->Button(2 * column)->x(), again.DeleteMethod->Button(0)->x());
    }
    EXPECT_GT(again.DeleteMethod->Button(1)->y(), again.DeleteMethod->Button(0)->y());
    // Leaves no remembered choice for later tests.
    ClearFormState();
}
