/*
 * Tests a store of dialog control values keyed by the dialog's object name and each control's
 * object name. SaveFormState records a dialog's controls as "Form.Control=value" entries,
 * RestoreFormState writes them into a newly built dialog of the same name, FormStateEntries lists
 * the entries, and ClearFormState empties the store. Each test builds dialogs with the Form
 * helper, saves one, lets it go out of scope and restores into a fresh one, as when a dialog
 * closed with OK is opened again. Hidden-text boxes, boxes marked with MarkAsPasswordBox, the box
 * named Password1 and any "qt_" object are expected never to be stored.
 */
#include "platform/FormState.h"
#include "platform/PasswordBoxMark.h"
#include "platform/RadioGroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A dialog with one control of every stored kind, as a command would create it.
struct Form {
    // addWidget reparents every control to this dialog, so destroying the dialog when a Form
    // leaves scope destroys all its controls too.
    std::unique_ptr<QDialog> dialog = std::make_unique<QDialog>();
    QLineEdit* Target;
    QLineEdit* Password1;
    QLineEdit* Secret; // a hidden-text box with a name of its own
    QLineEdit* Shown;  // a marked password box whose text is shown
    QCheckBox* WipeSource;
    QComboBox* Method;
    TRadioGroup* Dest;
    QRadioButton* Choice;
    QSlider* Quality;
    QSpinBox* Digits;

    // Every control gets a starting value that differs from its type's default, so a test can tell
    // restored values from constructor values.
    explicit Form(const QString& name) {
        dialog->setObjectName(name);
        auto* l = new QVBoxLayout(dialog.get());
        // The generic lambda returns the pointer type it was given, so each member keeps its
        // concrete control type; the object name set here is the control's part of the stored key.
        auto add = [&](auto* w, const char* n) {
            w->setObjectName(n);
            l->addWidget(w);
            return w;
        };
        Target = add(new QLineEdit("default"), "Target");
        Password1 = add(new QLineEdit, "Password1");
        Secret = add(new QLineEdit, "Secret");
        Secret->setEchoMode(QLineEdit::Password);
        Shown = add(new QLineEdit, "Shown");
        MarkAsPasswordBox(*Shown);
        WipeSource = add(new QCheckBox("Wipe"), "WipeSource");
        WipeSource->setChecked(true);
        Method = add(new QComboBox, "Method");
        Method->addItems({"a", "b", "c"});
        Dest = add(new TRadioGroup("Dest"), "Dest");
        Dest->SetItems({"Same", "Specified below"});
        Dest->SetItemIndex(0);
        Choice = add(new QRadioButton("x"), "Choice");
        Quality = add(new QSlider, "Quality");
        Quality->setRange(0, 100);
        Quality->setValue(75);
        Digits = add(new QSpinBox, "Digits");
        // The range includes negatives so a negative value can be stored and restored.
        Digits->setRange(-10, 10);
        Digits->setValue(5);
    }
};

class FormStateTest : public ::testing::Test {
protected:
    // The store is emptied before each test, so every test starts as a first opening and sees no
    // values from earlier tests.
    void SetUp() override { ClearFormState(); }
};

} // namespace

TEST_F(FormStateTest, FirstOpeningShowsTheFormsDefaults) {
    Form f("EncryptForm");
    // Nothing is stored under this form name, so restoring leaves every constructor value in
    // place.
    RestoreFormState(*f.dialog);
    EXPECT_EQ(f.Target->text(), QString("default"));
    EXPECT_TRUE(f.WipeSource->isChecked());
    EXPECT_EQ(f.Quality->value(), 75);
}

TEST_F(FormStateTest, OkValuesComeBackInTheNextOpening) {
    {
        Form f("EncryptForm");
        f.Target->setText("/home/u/pics");
        f.Password1->setText("secret");
        f.Secret->setText("hidden");
        f.Shown->setText("visible secret");
        f.WipeSource->setChecked(false);
        f.Method->setCurrentIndex(2);
        f.Dest->SetItemIndex(1);
        f.Choice->setChecked(true);
        f.Quality->setValue(33);
        f.Digits->setValue(-3);
        // The dialog is destroyed at the closing brace, so the later restore can only take its
        // values from the store.
        SaveFormState(*f.dialog); // OK
    }
    // A cleared checkbox is stored as 0 and a checked radio button as -1, and "$saved=yes" records
    // that the form was saved.
    EXPECT_TRUE(FormStateEntries().contains("EncryptForm.WipeSource=0"));
    EXPECT_TRUE(FormStateEntries().contains("EncryptForm.Choice=-1"));
    EXPECT_TRUE(FormStateEntries().contains("EncryptForm.$saved=yes"));
    for (const QString& e : FormStateEntries()) {
        EXPECT_FALSE(e.contains("Password1")) << e.toStdString();
        EXPECT_FALSE(e.contains("Secret")) << e.toStdString();
        EXPECT_FALSE(e.contains("Shown")) << e.toStdString();
        EXPECT_FALSE(e.contains("qt_")) << e.toStdString();
    }
    {
        // Restoring and then changing values without saving must leave the stored values from the
        // OK above untouched.
        Form cancelled("EncryptForm");
        RestoreFormState(*cancelled.dialog);
        cancelled.WipeSource->setChecked(true); // changed, then cancelled: nothing saved
    }
    Form f("EncryptForm");
    RestoreFormState(*f.dialog);
    EXPECT_EQ(f.Target->text(), QString("/home/u/pics"));
    EXPECT_TRUE(f.Password1->text().isEmpty());
    EXPECT_TRUE(f.Secret->text().isEmpty());
    EXPECT_TRUE(f.Shown->text().isEmpty());
    EXPECT_FALSE(f.WipeSource->isChecked());
    EXPECT_EQ(f.Method->currentIndex(), 2);
    EXPECT_EQ(f.Dest->ItemIndex(), 1);
    EXPECT_TRUE(f.Choice->isChecked());
    EXPECT_EQ(f.Quality->value(), 33);
    EXPECT_EQ(f.Digits->value(), -3);
}

TEST_F(FormStateTest, FormsKeepSeparateValuesAndALaterOkReplacesAll) {
    {
        Form a("DecryptForm");
        a.Target->setText("A");
        SaveFormState(*a.dialog);
        Form b("DeleteForm");
        b.Target->setText("B");
        SaveFormState(*b.dialog);
    }
    {
        Form a("DecryptForm");
        a.Target->setText("A2");
        SaveFormState(*a.dialog);
    }
    Form a("DecryptForm"), b("DeleteForm");
    RestoreFormState(*a.dialog);
    RestoreFormState(*b.dialog);
    EXPECT_EQ(a.Target->text(), QString("A2"));
    EXPECT_EQ(b.Target->text(), QString("B"));
    // Two saves of the same form leave a single Target entry, so a save replaces the form's old
    // entries rather than adding to them.
    EXPECT_EQ(FormStateEntries().filter("DecryptForm.Target=").size(), 1);
}

TEST_F(FormStateTest, ValuesThatAreNotNumbersRestoreAsZero) {
    {
        Form f("CaseForm");
        SaveFormState(*f.dialog);
    }
    // A control the form did not have when it was saved gets an empty value.
    Form f("CaseForm");
    // These controls did not exist when the form was saved, so they have no entries although the
    // form is marked as saved.
    auto* extra = new QSpinBox(f.dialog.get());
    extra->setObjectName("Extra");
    extra->setRange(-5, 5);
    extra->setValue(4);
    auto* edit = new QLineEdit("text", f.dialog.get());
    edit->setObjectName("NewEdit");
    RestoreFormState(*f.dialog);
    // The range -5..5 contains 0, so 0 here shows that the missing value restored as zero rather
    // than keeping the 4 set before restoring.
    EXPECT_EQ(extra->value(), 0);
    EXPECT_TRUE(edit->text().isEmpty());
}
