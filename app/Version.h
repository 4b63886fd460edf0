#pragma once
// "Check for newer version...": a dialog, kept for the run, that asks the version server for the
// newest version when it is shown. The request runs in the background: the dialog stays usable,
// OK during a check abandons it, and a reply that arrives after its showing has ended never
// changes the labels.
#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QUrl>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QTimer;
class TLinkLabel;

// The request's address for a host setting ("name" or "name:port"); invalid when the setting
// does not name a host. Built from parts, so no text of the setting can change the path or query.
QUrl VersionRequestUrl(const QString& hostSetting);
// The host of a host setting as the failure message names it (without a port).
QString VersionHostName(const QString& hostSetting);

class TVersionForm : public QDialog {
    Q_OBJECT
public:
    explicit TVersionForm(QWidget* parent = nullptr);
    ~TVersionForm() override;

    QLabel* YourVerLabel = nullptr;
    QLabel* NewVerLabel = nullptr;
    TLinkLabel* PatchURL = nullptr;
    QPushButton* OkBtn = nullptr;

    // Limits of one check: no data for this long ends it, and so does the whole check lasting
    // longer than the deadline (a server that trickles bytes keeps the first alive).
    int TransferTimeoutMs = 10000;
    int DeadlineMs = 15000;
    static constexpr int kMaxRedirects = 3;

    // Sets the labels for a new showing (the check starts when the dialog is on screen).
    void Prepare();
    // Whether a request is under way.
    bool Checking() const { return reply_ != nullptr; }

public slots:
    void FormShow();
    void CheckVersion();
    void PatchURLClick();

signals:
    // A check ended and set NewVerLabel.
    void CheckFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void ReplyReadyRead();
    void ReplyFinished(QNetworkReply* reply, unsigned generation);
    void Finish(const QString& message);
    void Abandon();

    QNetworkAccessManager* network_ = nullptr;
    QNetworkReply* reply_ = nullptr;
    QTimer* deadline_ = nullptr;
    QByteArray body_;
    QString host_;
    bool failed_ = false;
    // Counts the checks, so a late answer of an earlier one is recognised and dropped.
    unsigned generation_ = 0;
};

// The dialog of the run, created with the main window.
extern TVersionForm* VersionForm;

// Shows the version dialog modally with "Retrieving..." until the check ends.
void Checkfornewerversion1Click();
