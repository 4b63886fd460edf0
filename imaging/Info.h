#pragma once
// "Information...": the facts of one selected file (name, folder, type, date, size, and for each
// of its first 100 images the dimensions and colour depth) and 56 fields of its EXIF data.
#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>

class QKeyEvent;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QWidget;
struct TExifFields;

class TInfoForm : public QDialog {
    Q_OBJECT
public:
    explicit TInfoForm(QWidget* parent = nullptr);

    QTabWidget* PageControl1;
    QWidget* Basic;
    QWidget* Exif;
    QTreeWidget* BasicLV;
    QTreeWidget* ExifLV;
    QWidget* Panel1;
    QPushButton* OkBtn;

    void AddBasicRow(QString caption, QString value);
    void AddExifRow(QString caption, QString value);

    // The rows as "caption|value", for tests and for copying.
    QStringList BasicRows() const;
    QStringList ExifRows() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The file the information is about: its list record's texts.
struct TInfoRecord {
    QString Name;
    QString Folder; // ends with "/"
    QString Date;   // the list's date text
    int64_t Size = 0;
};

// What the command needs of the main window.
struct TInfoHost {
    QWidget* Window = nullptr;
    std::function<int()> SelectedCount;
    // The record of the one selected entry.
    std::function<TInfoRecord()> SelectedRecord;
};

// The most images of a file the view lists.
constexpr int kMaxInfoFrames = 100;

// Fills a new form with the rows of `record` (reading the file) and returns it.
void FillInfoForm(TInfoForm& form, const TInfoRecord& record);

// The value text of one EXIF field, in the current locale.
QString ExifValueText(const TExifFields& fields, int id);

// The command: "No file selected" or "More than one file selected" unless exactly one entry is
// selected; then the filled dialog, shown modally.
void Information1Click(const TInfoHost& host);
