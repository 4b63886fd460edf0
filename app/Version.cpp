#include "app/Version.h"

#include "app/ProgramVersion.h"
#include "app/VersionReply.h"
#include "app/WrappingLabel.h"
#include "platform/General.h"
#include "platform/LinkLabel.h"
#include "platform/ShellOpen.h"
#include "platform/Ui.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

TVersionForm* VersionForm = nullptr;

namespace {

const QSize kDesignSize(374, 170);

struct THostSetting {
    QString Host;
    int Port = -1;
    bool Valid = false;
};

THostSetting ParseHostSetting(const QString& setting) {
    THostSetting out;
    QString host = setting.trimmed();
    // Only a host name and a port belong here; anything that would make a path, a query or user
    // information of the address is refused.
    for (QChar c : host) {
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#') ||
            c == QLatin1Char('@') || c == QLatin1Char('\\') || c.isSpace()) {
            out.Host = host;
            return out;
        }
    }
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        bool ok = false;
        const QString portText = host.mid(colon + 1);
        const int port = portText.toInt(&ok);
        if (!ok || port <= 0 || port > 65535 || portText.startsWith(QLatin1Char('+'))) {
            out.Host = host;
            return out;
        }
        out.Port = port;
        host.truncate(colon);
    }
    out.Host = host;
    out.Valid = !host.isEmpty();
    return out;
}

} // namespace

QUrl VersionRequestUrl(const QString& hostSetting) {
    const THostSetting parsed = ParseHostSetting(hostSetting);
    if (!parsed.Valid) {
        return {};
    }
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(parsed.Host, QUrl::StrictMode);
    if (parsed.Port > 0) {
        url.setPort(parsed.Port);
    }
    url.setPath(QString::fromLatin1(kVersionPath));
    QUrlQuery query;
    query.addQueryItem(QString::fromLatin1(kVersionQueryKey), QString::fromLatin1(kVersionProgram));
    url.setQuery(query);
    if (!url.isValid() || url.host().isEmpty()) {
        return {};
    }
    return url;
}

QString VersionHostName(const QString& hostSetting) {
    return ParseHostSetting(hostSetting).Host;
}

TVersionForm::TVersionForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("VersionForm"));
    setWindowTitle(QStringLiteral("Version check"));
    resize(kDesignSize);
    network_ = new QNetworkAccessManager(this);
    deadline_ = new QTimer(this);
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this, [this] {
        Abandon();
        Finish(VersionFailureMessage(host_));
    });

    QFont bold = font();
    bold.setBold(true);
    auto boldLabel = [this, &bold](const QString& text) {
        auto* label = new QLabel(text, this);
        label->setFont(bold);
        return label;
    };
    auto valueLabel = [this, &bold](const char* name, QLabel* label = nullptr) {
        if (label == nullptr) {
            label = new QLabel(this);
        }
        label->setText(QStringLiteral("0.00"));
        label->setObjectName(QString::fromLatin1(name));
        label->setTextFormat(Qt::PlainText);
        label->setFont(bold);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, Qt::blue);
        label->setPalette(p);
        return label;
    };
    YourVerLabel = valueLabel("YourVerLabel");
    NewVerLabel = valueLabel("NewVerLabel", new TWrappingLabel(this));
    PatchURL = new TLinkLabel(this);
    PatchURL->setObjectName(QStringLiteral("PatchURL"));
    OkBtn = new QPushButton(QStringLiteral("Ok"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);

    auto* grid = new QGridLayout;
    grid->addWidget(boldLabel(QStringLiteral("Your version:")), 0, 0);
    grid->addWidget(YourVerLabel, 0, 1);
    grid->addWidget(boldLabel(QStringLiteral("Newest version:")), 1, 0);
    grid->addWidget(NewVerLabel, 1, 1);
    grid->addWidget(boldLabel(QStringLiteral("Upgrade page:")), 2, 0);
    grid->addWidget(PatchURL, 2, 1);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // Ok comes first for the keyboard: Enter closes the dialog, Tab reaches the link.
    QWidget::setTabOrder(OkBtn, PatchURL);

    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(PatchURL, &TLinkLabel::Clicked, this, &TVersionForm::PatchURLClick);
}

TVersionForm::~TVersionForm() {
    Abandon();
    if (VersionForm == this) {
        VersionForm = nullptr;
    }
}

void TVersionForm::Prepare() {
    YourVerLabel->setText(QString::fromLatin1(kProgramVersion));
    NewVerLabel->setText(QStringLiteral("Retrieving..."));
    PatchURL->setText(VersionLabelText(Settings.UpgradeURL));
    // A long answer of the last showing made the dialog taller: each showing starts at its size,
    // once the layout has taken in the short texts (it holds the taller minimum until then).
    layout()->activate();
    resize(kDesignSize.expandedTo(minimumSizeHint()));
}

void TVersionForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A restore after a minimise is the window system's show: no new check.
    if (!event->spontaneous()) {
        OkBtn->setFocus(Qt::OtherFocusReason);
        FormShow();
    }
}

void TVersionForm::FormShow() {
    // The check starts once the dialog has painted "Retrieving...".
    QMetaObject::invokeMethod(this, &TVersionForm::CheckVersion, Qt::QueuedConnection);
}

void TVersionForm::CheckVersion() {
    Abandon();
    const unsigned generation = ++generation_;
    host_ = VersionHostName(Settings.VersionHost);
    body_.clear();
    failed_ = false;
    const QUrl url = VersionRequestUrl(Settings.VersionHost);
    if (!url.isValid()) {
        Finish(VersionFailureMessage(host_));
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(TransferTimeoutMs);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    reply_ = network_->get(request);
    QNetworkReply* reply = reply_;
    // The reply waits in a buffer no larger than the cap: the network is not read further until
    // the dialog has taken what is there, so an endless body never piles up in memory.
    reply->setReadBufferSize(kMaxVersionReplyBytes + 1);
    connect(reply, &QNetworkReply::readyRead, this, &TVersionForm::ReplyReadyRead);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, generation] { ReplyFinished(reply, generation); });
    deadline_->start(DeadlineMs);
}

void TVersionForm::ReplyReadyRead() {
    if (reply_ == nullptr || !reply_->isOpen()) {
        return;
    }
    // Read at most one byte past the cap: a larger body is a failure, never held whole.
    body_ += reply_->read(kMaxVersionReplyBytes + 1 - body_.size());
    if (body_.size() > kMaxVersionReplyBytes) {
        Abandon();
        Finish(VersionFailureMessage(host_));
    }
}

void TVersionForm::ReplyFinished(QNetworkReply* reply, unsigned generation) {
    reply->deleteLater();
    if (reply != reply_ || generation != generation_) {
        return; // an earlier check that was abandoned
    }
    ReplyReadyRead();
    if (reply_ == nullptr) {
        return; // the body was too large and the check has ended
    }
    reply_ = nullptr;
    // Any error status counts as a failure, also when the server sent a body with it.
    if (reply->error() != QNetworkReply::NoError) {
        Finish(VersionFailureMessage(host_));
        return;
    }
    Finish(VersionReplyMessage(body_));
}

void TVersionForm::Finish(const QString& message) {
    deadline_->stop();
    body_.clear();
    NewVerLabel->setText(VersionLabelText(message));
    emit CheckFinished();
}

void TVersionForm::Abandon() {
    if (deadline_ != nullptr) {
        deadline_->stop();
    }
    if (reply_ == nullptr) {
        return;
    }
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
}

void TVersionForm::done(int result) {
    // Closing the dialog abandons a check that is still waiting for its answer.
    Abandon();
    ++generation_;
    QDialog::done(result);
}

void TVersionForm::PatchURLClick() {
    ShellOpen(Settings.UpgradeURL);
}

void Checkfornewerversion1Click() {
    if (VersionForm == nullptr) {
        return;
    }
    VersionForm->Prepare();
    Ui().RunModal(*VersionForm);
}
