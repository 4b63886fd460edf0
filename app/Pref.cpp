/*
 * Builds the Preferences dialog's five pages in code and moves each setting between the shared
 * Settings record and a control. FormShow copies Settings into the controls whenever the program
 * shows the dialog, and OkBtnClick copies every control back before accepting, so Cancel writes
 * nothing. The two file type lists travel as "|"-terminated strings: LoadTypeList turns them into
 * sorted, checkable lines, and BuildTypeList writes them back. The Add, Del, Reset and Toggle
 * buttons edit only those lines until OK. Times are shown in seconds and stored in milliseconds
 * through PrefTimeText and PrefTimeToMilliseconds. Preferences1Click runs the dialog modally and,
 * after OK, calls the host's callbacks so the window applies what changed.
 */
#include "app/Pref.h"

#include "imagepack/Transitions.h"
#include "platform/CodePage.h"
#include "platform/DialogButtons.h"
#include "platform/General.h"
#include "platform/RadioGroup.h"
#include "platform/TColor.h"
#include "platform/Ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

// Written only by OkBtnClick and read by FormShow, so a dialog closed with Cancel reopens on the
// page of the last OK, not the page it was left on.
int LastPrefPage = 0;

namespace {

const QString kNoSelection = QStringLiteral("No item selected in list");
const QString kResetQuestion = QStringLiteral("Reset list to default values?");
const QString kNoBar = QStringLiteral("Type cannot contain |");
const QString kNoSecondDot = QStringLiteral("Type cannot contain a second .");

// A fresh list for each of the three resampling groups; the position of each caption is the
// ItemIndex that OkBtnClick stores, from 0 for low to 2 for high.
QStringList QualityItems() {
    return {QStringLiteral("Low Quality"), QStringLiteral("Medium Quality"),
            QStringLiteral("High Quality")};
}

// The object name matches the member the caller assigns it to, and the parent widget takes
// ownership as usual in Qt.
QCheckBox* CheckBox(const char* name, const QString& caption, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QPushButton* Button(const char* name, const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Keeps focus on one of these buttons from making it the button that Enter presses in the
    // dialog.
    button->setAutoDefault(false);
    return button;
}

TRadioGroup* RadioGroup(const char* name, const QString& caption, const QStringList& items,
                        QWidget* parent) {
    auto* group = new TRadioGroup(caption, parent);
    group->setObjectName(QString::fromLatin1(name));
    group->SetItems(items);
    return group;
}

// The lines of a type list are ordered by code unit, never by the user's language, so the stored
// order does not change with the locale.
void InsertSorted(QListWidget& list, const QString& line, bool checked) {
    int row = 0;
    // The scan stops at the first line that sorts after the new one, and "<= 0" puts a line equal
    // to existing ones after them. Example: with .BMP, .GIF and .PNG, the new .JPG compares at or
    // below .BMP and .GIF but above .PNG, so row becomes 2.
    while (row < list.count() && QString::compare(list.item(row)->text(), line) <= 0) {
        ++row;
    }
    auto* item = new QListWidgetItem(line);
    // Being user-checkable makes the check box clickable; the check state is what BuildTypeList
    // writes as the "+" mark.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    list.insertItem(row, item);
}

// Case-insensitive, unlike the sort, so ".jpg" is found where ".JPG" is stored; AddType uses it to
// refuse a type already in either list.
bool ListHolds(const QListWidget& list, const QString& value) {
    for (int row = 0; row < list.count(); ++row) {
        if (QString::compare(list.item(row)->text(), value, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

int32_t PrefTimeToMilliseconds(const QString& text, const QLocale& locale) {
    bool ok = false;
    // Surrounding spaces are trimmed before parsing. With an English locale "1.5" reads as 1.5
    // seconds, while a locale with a decimal comma expects "1,5".
    const double seconds = locale.toDouble(text.trimmed(), &ok);
    // Any infinite or NaN result is sent to 0, as for unreadable text, before the range tests
    // below, which NaN would pass through.
    if (!ok || !std::isfinite(seconds)) {
        return 0;
    }
    // nearbyint rounds halves to even in the default rounding mode.
    const double ms = std::nearbyint(seconds * 1000.0);
    // Compared as doubles before the cast, because converting an out-of-range double to int32_t is
    // undefined. Example: "3000000" seconds is 3e9 ms, above 2147483647, so the maximum is
    // returned.
    if (ms >= double(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (ms <= double(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return int32_t(ms);
}

QString PrefTimeText(int32_t milliseconds, const QLocale& locale) {
    QLocale writer = locale;
    // Only the group separator is dropped; the locale's decimal mark stays. Example: 2500 ms gives
    // "2.500" in an English locale, and 1234500 ms gives "1234.500", not "1,234.500".
    writer.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return writer.toString(double(milliseconds) / 1000.0, 'f', 3);
}

// Each page widget is made without a parent and adopted by PageControl1 through addTab. Its
// controls are parented to the page. The connections at the end need every member pointer set
// above them.
TPrefForm::TPrefForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PrefForm"));
    setWindowTitle(QStringLiteral("Preferences"));
    // Asks for a title bar with no minimise, maximise or close buttons, leaving OK and Cancel (or
    // Esc, which QDialog turns into reject) to close the dialog.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(427, 288);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));

    // Files
    auto* files = new QWidget;
    ImageFilterGroup =
        RadioGroup("ImageFilterGroup", QStringLiteral("Image Filter"),
                   {QStringLiteral("Display listed types"), QStringLiteral("Display checked types"),
                    QStringLiteral("Display all files")},
                   files);
    SoundBox = CheckBox("SoundBox", QStringLiteral("Play corresponding WAV file"), files);
    ProgressBox = CheckBox("ProgressBox", QStringLiteral("Show progress bar"), files);
    StartFolderBox =
        CheckBox("StartFolderBox", QStringLiteral("Start in last folder visited"), files);
    ShowHiddenBox = CheckBox("ShowHiddenBox", QStringLiteral("Show hidden files"), files);
    // Builds one type-list column and hands its widgets back through the reference parameters, so
    // the Regular and Encrypted columns fill their own members from the same code; the returned
    // layout is owned once it is added to filesLayout.
    auto typeColumn = [files](const char* labelName, const QString& caption, const char* listName,
                              const char* add, const char* del, const char* reset,
                              const char* toggle, QLabel*& label, QListWidget*& list,
                              QPushButton*& addBtn, QPushButton*& delBtn, QPushButton*& resetBtn,
                              QPushButton*& toggleBtn) {
        auto* column = new QVBoxLayout;
        label = new QLabel(caption, files);
        label->setObjectName(QString::fromLatin1(labelName));
        list = new QListWidget(files);
        list->setObjectName(QString::fromLatin1(listName));
        addBtn = Button(add, QStringLiteral("Add"), files);
        delBtn = Button(del, QStringLiteral("Del"), files);
        resetBtn = Button(reset, QStringLiteral("Reset"), files);
        toggleBtn = Button(toggle, QStringLiteral("Toggle all"), files);
        auto* buttons = new QGridLayout;
        buttons->addWidget(addBtn, 0, 0);
        buttons->addWidget(delBtn, 0, 1);
        buttons->addWidget(resetBtn, 1, 0);
        buttons->addWidget(toggleBtn, 1, 1);
        column->addWidget(label);
        // Stretch 1 gives the list the column's spare height, keeping the label and buttons at
        // their natural size.
        column->addWidget(list, 1);
        column->addLayout(buttons);
        return column;
    };
    auto* filesLayout = new QHBoxLayout(files);
    auto* filesLeft = new QVBoxLayout;
    filesLeft->addWidget(ImageFilterGroup);
    for (QCheckBox* box : {SoundBox, ProgressBox, StartFolderBox, ShowHiddenBox}) {
        filesLeft->addWidget(box);
    }
    filesLeft->addStretch(1);
    filesLayout->addLayout(filesLeft);
    filesLayout->addLayout(typeColumn(
        "RegularLabel", QStringLiteral("Regular"), "RegularTypesList", "AddRegularBtn",
        "DelRegularBtn", "ResetRegularBtn", "ToggleRegularBtn", RegularLabel, RegularTypesList,
        AddRegularBtn, DelRegularBtn, ResetRegularBtn, ToggleRegularBtn));
    filesLayout->addLayout(typeColumn("EncryptedLabel", QStringLiteral("Encrypted"),
                                      "EncryptedTypesList", "AddEncryptedBtn", "DelEncryptedBtn",
                                      "ResetEncryptedBtn", "ToggleEncryptedBtn", EncryptedLabel,
                                      EncryptedTypesList, AddEncryptedBtn, DelEncryptedBtn,
                                      ResetEncryptedBtn, ToggleEncryptedBtn));

    // Slideshow
    auto* slideshow = new QWidget;
    SSTransitionBox = new QComboBox(slideshow);
    SSTransitionBox->setObjectName(QStringLiteral("SSTransitionBox"));
    // A row's index is the effect number: OkBtnClick stores currentIndex as SlideShowTransition,
    // and FormShow selects a row by that same number.
    for (int effect = 0; effect < kTransitionCount; ++effect) {
        SSTransitionBox->addItem(TransitionName(effect));
    }
    // Free text with no validator; OkBtnClick converts it to milliseconds, and anything unreadable
    // becomes 0.
    SSTransTimeBox = new QLineEdit(slideshow);
    SSTransTimeBox->setObjectName(QStringLiteral("SSTransTimeBox"));
    SSPauseBox = new QLineEdit(slideshow);
    SSPauseBox->setObjectName(QStringLiteral("SSPauseBox"));
    SSLoopBox = CheckBox("SSLoopBox", QStringLiteral("Play in continuous loop"), slideshow);
    SSReverseBox = CheckBox("SSReverseBox", QStringLiteral("Play in reverse direction"), slideshow);
    SSFullScreenBox =
        CheckBox("SSFullScreenBox", QStringLiteral("Play in full screen mode"), slideshow);
    auto* showGrid = new QGridLayout(slideshow);
    auto* transitionLabel = new QLabel(QStringLiteral("Transition effect:"), slideshow);
    transitionLabel->setBuddy(SSTransitionBox);
    showGrid->addWidget(transitionLabel, 0, 0);
    showGrid->addWidget(SSTransitionBox, 0, 1, 1, 2);
    auto* transTimeLabel = new QLabel(QStringLiteral("Transition time:"), slideshow);
    transTimeLabel->setBuddy(SSTransTimeBox);
    showGrid->addWidget(transTimeLabel, 1, 0);
    showGrid->addWidget(SSTransTimeBox, 1, 1);
    showGrid->addWidget(new QLabel(QStringLiteral("seconds"), slideshow), 1, 2);
    auto* pauseLabel = new QLabel(QStringLiteral("Display time:"), slideshow);
    pauseLabel->setBuddy(SSPauseBox);
    showGrid->addWidget(pauseLabel, 2, 0);
    showGrid->addWidget(SSPauseBox, 2, 1);
    showGrid->addWidget(new QLabel(QStringLiteral("seconds"), slideshow), 2, 2);
    showGrid->addWidget(SSLoopBox, 3, 0, 1, 3);
    showGrid->addWidget(SSReverseBox, 4, 0, 1, 3);
    showGrid->addWidget(SSFullScreenBox, 5, 0, 1, 3);
    // Row 6 takes the spare height, so the rows above stay packed at the top.
    showGrid->setRowStretch(6, 1);

    // Thumbnails
    auto* thumbnails = new QWidget;
    ThumbSizeGroup = RadioGroup(
        "ThumbSizeGroup", QStringLiteral("Thumbnail size"),
        {QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large")}, thumbnails);
    ThumbSizeGroup->SetColumns(3);
    ThumbShadowBox = CheckBox("ThumbShadowBox", QStringLiteral("Display drop shadow"), thumbnails);
    ThumbNameBox = CheckBox("ThumbNameBox", QStringLiteral("Display file name"), thumbnails);
    auto* thumbLayout = new QVBoxLayout(thumbnails);
    thumbLayout->addWidget(ThumbSizeGroup);
    thumbLayout->addWidget(ThumbShadowBox);
    thumbLayout->addWidget(ThumbNameBox);
    thumbLayout->addStretch(1);

    // Resampling
    auto* resampling = new QWidget;
    ThumbResampleGroup = RadioGroup("ThumbResampleGroup", QStringLiteral("Thumbnail Images"),
                                    QualityItems(), resampling);
    PreviewResampleGroup = RadioGroup("PreviewResampleGroup", QStringLiteral("Main Image"),
                                      QualityItems(), resampling);
    FullResampleGroup = RadioGroup("FullResampleGroup", QStringLiteral("Full-Screen Image"),
                                   QualityItems(), resampling);
    auto* resampleLayout = new QHBoxLayout(resampling);
    for (TRadioGroup* group : {ThumbResampleGroup, PreviewResampleGroup, FullResampleGroup}) {
        resampleLayout->addWidget(group, 0, Qt::AlignTop);
    }

    // Misc
    auto* misc = new QWidget;
    BGColorPanel = new QFrame(misc);
    BGColorPanel->setObjectName(QStringLiteral("BGColorPanel"));
    BGColorPanel->setFrameShape(QFrame::Panel);
    BGColorPanel->setFrameShadow(QFrame::Sunken);
    BGColorPanel->setAutoFillBackground(true);
    BGColorPanel->setFixedSize(48, 24);
    // Opens the colour dialog; the panel beside it only displays the chosen colour.
    BGColorBtn = Button("BGColorBtn", QStringLiteral("<"), misc);
    BGColorBtn->setFixedWidth(28);
    ModWarningsBox =
        CheckBox("ModWarningsBox", QStringLiteral("Display modified image warnings"), misc);
    ExpandToFitBox =
        CheckBox("ExpandToFitBox", QStringLiteral("Expand images to fit display"), misc);
    auto* miscLayout = new QVBoxLayout(misc);
    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(BGColorPanel);
    colorRow->addWidget(BGColorBtn);
    colorRow->addWidget(new QLabel(QStringLiteral("Full screen color"), misc));
    colorRow->addStretch(1);
    miscLayout->addLayout(colorRow);
    miscLayout->addWidget(ModWarningsBox);
    miscLayout->addWidget(ExpandToFitBox);
    miscLayout->addStretch(1);

    // The order of the tabs fixes the page numbers that LastPrefPage holds: 0 for Files through 4
    // for Misc.
    PageControl1->addTab(files, QStringLiteral("Files"));
    PageControl1->addTab(slideshow, QStringLiteral("Slideshow"));
    PageControl1->addTab(thumbnails, QStringLiteral("Thumbnails"));
    PageControl1->addTab(resampling, QStringLiteral("Resampling"));
    PageControl1->addTab(misc, QStringLiteral("Misc"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    // OkBtn and CancelBtn are connected just below, so this row has to have set them first.
    layout->addLayout(NewOkCancelRow(*this, OkBtn, CancelBtn));

    // OK goes through OkBtnClick, which copies the controls into Settings before accept; Cancel
    // rejects directly and writes nothing.
    connect(OkBtn, &QPushButton::clicked, this, &TPrefForm::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ImageFilterGroup, &TRadioGroup::Clicked, this, &TPrefForm::ImageFilterGroupClick);
    connect(AddRegularBtn, &QPushButton::clicked, this, &TPrefForm::AddRegularBtnClick);
    connect(DelRegularBtn, &QPushButton::clicked, this, &TPrefForm::DelRegularBtnClick);
    connect(ResetRegularBtn, &QPushButton::clicked, this, &TPrefForm::ResetRegularBtnClick);
    connect(ToggleRegularBtn, &QPushButton::clicked, this, &TPrefForm::ToggleRegularBtnClick);
    connect(AddEncryptedBtn, &QPushButton::clicked, this, &TPrefForm::AddEncryptedBtnClick);
    connect(DelEncryptedBtn, &QPushButton::clicked, this, &TPrefForm::DelEncryptedBtnClick);
    connect(ResetEncryptedBtn, &QPushButton::clicked, this, &TPrefForm::ResetEncryptedBtnClick);
    connect(ToggleEncryptedBtn, &QPushButton::clicked, this, &TPrefForm::ToggleEncryptedBtnClick);
    connect(BGColorBtn, &QPushButton::clicked, this, &TPrefForm::BGColorBtnClick);
}

void TPrefForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the program's own showing loads the controls: the window system's show after a
    // minimise is the same dialog coming back, with the user's edits in it.
    if (!event->spontaneous()) {
        FormShow();
    }
}

void TPrefForm::FormShow() {
    PageControl1->setCurrentIndex(LastPrefPage);
    ImageFilterGroup->SetItemIndex(Settings.ImageFilter);
    // Enables or disables the type columns for the loaded filter without waiting for a click.
    ImageFilterGroupClick();
    // LoadTypeList clears first, so each showing drops lines that were edited and then cancelled.
    LoadTypeList(*RegularTypesList, Settings.RegularTypes);
    LoadTypeList(*EncryptedTypesList, Settings.EncryptedTypes);
    SSLoopBox->setChecked(Settings.SlideShowLoop);
    SSReverseBox->setChecked(Settings.SlideShowReverse);
    SoundBox->setChecked(Settings.PlaySound);
    ProgressBox->setChecked(Settings.ProgressBar);
    StartFolderBox->setChecked(Settings.StartLastFolder);
    ShowHiddenBox->setChecked(Settings.ShowHidden);
    SSFullScreenBox->setChecked(Settings.SlideShowFullScreen);
    // Stored milliseconds are shown as seconds, e.g. 3000 becomes "3.000".
    SSPauseBox->setText(PrefTimeText(Settings.SlideShowPause));
    // A stored effect outside the list chooses none.
    SSTransitionBox->setCurrentIndex(Settings.SlideShowTransition >= 0 &&
                                             Settings.SlideShowTransition < SSTransitionBox->count()
                                         ? Settings.SlideShowTransition
                                         : -1);
    SSTransTimeBox->setText(PrefTimeText(Settings.SlideShowTransTime));
    ThumbSizeGroup->SetItemIndex(Settings.ThumbnailSize);
    ThumbShadowBox->setChecked(Settings.ThumbnailShadow);
    ThumbNameBox->setChecked(Settings.ThumbnailName);
    ThumbResampleGroup->SetItemIndex(Settings.ThumbnailResample);
    PreviewResampleGroup->SetItemIndex(Settings.PreviewResample);
    FullResampleGroup->SetItemIndex(Settings.FullScreenResample);
    // Goes through SetPanelColor so that panelColor_ is set as well as the swatch; OkBtnClick
    // reads panelColor_, not the palette.
    SetPanelColor(uint32_t(Settings.FullScreenColor));
    ModWarningsBox->setChecked(Settings.ModifiedWarnings);
    ExpandToFitBox->setChecked(Settings.ExpandToFit);
}

void TPrefForm::OkBtnClick() {
    // Saved only here, so Cancel does not change the page the next showing opens on.
    LastPrefPage = PageControl1->currentIndex();
    Settings.ImageFilter = ImageFilterGroup->ItemIndex();
    Settings.RegularTypes = BuildTypeList(*RegularTypesList);
    Settings.EncryptedTypes = BuildTypeList(*EncryptedTypesList);
    Settings.SlideShowLoop = SSLoopBox->isChecked();
    Settings.SlideShowReverse = SSReverseBox->isChecked();
    Settings.PlaySound = SoundBox->isChecked();
    Settings.ProgressBar = ProgressBox->isChecked();
    Settings.StartLastFolder = StartFolderBox->isChecked();
    Settings.ShowHidden = ShowHiddenBox->isChecked();
    Settings.SlideShowFullScreen = SSFullScreenBox->isChecked();
    // Unreadable text saves 0 instead of keeping the old value. Examples: "abc" gives 0, "1.5"
    // gives 1500, and "0.0005" gives 0 because the half rounds to even.
    Settings.SlideShowPause = PrefTimeToMilliseconds(SSPauseBox->text());
    // This is -1 when no row is selected, which is also what FormShow selects for a stored effect
    // outside the list, so OK saves such a value back as -1.
    Settings.SlideShowTransition = SSTransitionBox->currentIndex();
    Settings.SlideShowTransTime = PrefTimeToMilliseconds(SSTransTimeBox->text());
    Settings.ThumbnailSize = ThumbSizeGroup->ItemIndex();
    Settings.ThumbnailShadow = ThumbShadowBox->isChecked();
    Settings.ThumbnailName = ThumbNameBox->isChecked();
    Settings.ThumbnailResample = ThumbResampleGroup->ItemIndex();
    Settings.PreviewResample = PreviewResampleGroup->ItemIndex();
    Settings.FullScreenResample = FullResampleGroup->ItemIndex();
    // The record's field is signed, but any 0x00BBGGRR value lies below 2^31, so the number is
    // unchanged by the cast.
    Settings.FullScreenColor = int32_t(panelColor_);
    Settings.ModifiedWarnings = ModWarningsBox->isChecked();
    Settings.ExpandToFit = ExpandToFitBox->isChecked();
    accept();
}

// Index 2 is "Display all files", where the type lists play no part, so both columns are disabled;
// the other two filters use them.
void TPrefForm::ImageFilterGroupClick() {
    const bool lists = ImageFilterGroup->ItemIndex() != 2;
    for (QWidget* w : std::initializer_list<QWidget*>{
             RegularLabel, RegularTypesList, AddRegularBtn, DelRegularBtn, ResetRegularBtn,
             ToggleRegularBtn, EncryptedLabel, EncryptedTypesList, AddEncryptedBtn, DelEncryptedBtn,
             ResetEncryptedBtn, ToggleEncryptedBtn}) {
        w->setEnabled(lists);
    }
}

void TPrefForm::LoadTypeList(QListWidget& list, const QString& types) {
    list.clear();
    // Each pass cuts off the text before the next "|" and removes it together with the bar.
    // Example: "+.JPG|.GIF|" gives ".JPG" checked, then ".GIF" unchecked, leaving rest empty. An
    // empty entry between two bars becomes an empty line.
    QString rest = types;
    for (qsizetype bar = rest.indexOf(QLatin1Char('|')); bar >= 0;
         bar = rest.indexOf(QLatin1Char('|'))) {
        QString entry = rest.left(bar);
        rest.remove(0, bar + 1);
        // Only one leading "+" is taken as the mark; the rest of the entry is kept as written.
        const bool checked = entry.startsWith(QLatin1Char('+'));
        if (checked) {
            entry.remove(0, 1);
        }
        InsertSorted(list, entry, checked);
    }
}

// Each entry, the last one included, ends with "|", the form LoadTypeList reads, and "+" marks a
// checked line. Example: an unchecked .GIF and a checked .JPG give ".GIF|+.JPG|".
QString TPrefForm::BuildTypeList(const QListWidget& list) {
    QString result;
    for (int row = 0; row < list.count(); ++row) {
        const QListWidgetItem* item = list.item(row);
        if (item->checkState() == Qt::Checked) {
            result += QLatin1Char('+');
        }
        result += item->text() + QLatin1Char('|');
    }
    return result;
}

// Asks for one extension and brings it to upper case with a leading dot. It refuses the value if
// it holds a bar or a second dot, or if either list already has it; otherwise it inserts the value
// checked into own. Each refusal shows its message and leaves both lists as they were.
void TPrefForm::AddType(QListWidget& own, QListWidget& other, bool regular) {
    QString value;
    if (!Ui().InputQuery(regular ? QStringLiteral("Add New Regular Type")
                                 : QStringLiteral("Add New Encrypted Type"),
                         QStringLiteral("File extension:"), value)) {
        return;
    }
    // The rule the type lists are matched with, so "ß" stays one letter as in a file's name.
    value = UpperCaseCp1252(value);
    // Example: "jpg" becomes ".JPG" after the case change, while ".png" only changes case. An
    // empty accepted answer becomes "." and goes through the checks like any other type.
    if (!value.startsWith(QLatin1Char('.'))) {
        value.prepend(QLatin1Char('.'));
    }
    // A "|" would split the entry when the list is read back, and a second "." could never match
    // an extension (taken from the last dot) while making the text search match other types.
    if (value.contains(QLatin1Char('|'))) {
        ShowError(kNoBar);
        return;
    }
    if (value.count(QLatin1Char('.')) > 1) {
        ShowError(kNoSecondDot);
        return;
    }
    const QString quoted = QStringLiteral("Type \"") + value + QStringLiteral("\"");
    const QString ownList = regular ? QStringLiteral(" already in regular list.")
                                    : QStringLiteral(" already in encrypted list.");
    const QString otherList = regular ? QStringLiteral(" already in encrypted list.")
                                      : QStringLiteral(" already in regular list.");
    // The own list is checked first, so a type found in both lists is reported as being in the own
    // list.
    if (ListHolds(own, value)) {
        ShowError(quoted + ownList);
        return;
    }
    if (ListHolds(other, value)) {
        ShowError(quoted + otherList);
        return;
    }
    InsertSorted(own, value, true);
}

void TPrefForm::DeleteType(QListWidget& list) {
    // Needs the current line to be selected as well; a current item left after the selection is
    // cleared does not count.
    QListWidgetItem* item = list.currentItem();
    if (item == nullptr || !item->isSelected()) {
        ShowError(kNoSelection);
        return;
    }
    // Closing the question without an answer keeps the line, so it offers Cancel as well.
    if (MessageDlg(QStringLiteral("Remove \"") + item->text() + QStringLiteral("\" from list?"),
                   TMsgDlgType::mtConfirmation, mbOK | mbCancel) == TModalResult::mrOk) {
        // takeItem removes the item from the list and returns ownership of it, so it is deleted
        // here.
        delete list.takeItem(list.row(item));
    }
}

// LoadTypeList clears first, so lines added since loading are dropped and the checks come from the
// "+" marks in defaults; nothing reaches Settings until OK.
void TPrefForm::ResetTypes(QListWidget& list, const QString& defaults) {
    if (MessageDlg(kResetQuestion, TMsgDlgType::mtConfirmation, mbOK | mbCancel) ==
        TModalResult::mrOk) {
        LoadTypeList(list, defaults);
    }
}

void TPrefForm::AddRegularBtnClick() {
    AddType(*RegularTypesList, *EncryptedTypesList, true);
}

void TPrefForm::AddEncryptedBtnClick() {
    AddType(*EncryptedTypesList, *RegularTypesList, false);
}

void TPrefForm::DelRegularBtnClick() {
    DeleteType(*RegularTypesList);
}

void TPrefForm::DelEncryptedBtnClick() {
    DeleteType(*EncryptedTypesList);
}

void TPrefForm::ResetRegularBtnClick() {
    ResetTypes(*RegularTypesList, DefaultRegularTypes);
}

void TPrefForm::ResetEncryptedBtnClick() {
    ResetTypes(*EncryptedTypesList, DefaultEncryptedTypes);
}

namespace {
// Flips each line on its own, so a mix of checked and unchecked lines is inverted instead of all
// lines ending in one state.
void ToggleAll(QListWidget& list) {
    for (int row = 0; row < list.count(); ++row) {
        QListWidgetItem* item = list.item(row);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
}
} // namespace

void TPrefForm::ToggleRegularBtnClick() {
    ToggleAll(*RegularTypesList);
}

void TPrefForm::ToggleEncryptedBtnClick() {
    ToggleAll(*EncryptedTypesList);
}

void TPrefForm::BGColorBtnClick() {
    // The dialog starts at the swatch's colour; when ColorDialog returns false, panelColor_ stays
    // as it was.
    QColor color = ColorFromTColor(panelColor_);
    if (Ui().ColorDialog(color)) {
        SetPanelColor(TColorFromColor(color));
    }
}

// Keeps panelColor_ and the swatch's Window colour in step; the swatch paints that colour because
// autoFillBackground is on.
void TPrefForm::SetPanelColor(uint32_t color) {
    panelColor_ = color;
    QPalette palette = BGColorPanel->palette();
    palette.setColor(QPalette::Window, ColorFromTColor(color));
    BGColorPanel->setPalette(palette);
}

void Preferences1Click(const TPrefHost& host) {
    bool accepted = false;
    {
        TPrefForm form(host.Window);
        accepted = Ui().RunModal(form) == QDialog::Accepted;
    }
    if (!accepted) {
        return;
    }
    // Every callback is optional and is skipped when empty.
    if (host.ApplyPreviewResample) {
        host.ApplyPreviewResample();
    }
    if (host.SetExpandToFit) {
        host.SetExpandToFit(Settings.ExpandToFit);
    }
    // An empty IsFileManagerActive counts as inactive, so LoadThumbnails runs. When it reports
    // active, RefreshFileList runs instead and the thumbnails are not loaded.
    if (host.IsFileManagerActive && host.IsFileManagerActive()) {
        if (host.RefreshFileList) {
            host.RefreshFileList();
        }
    } else if (host.LoadThumbnails) {
        host.LoadThumbnails();
    }
}
