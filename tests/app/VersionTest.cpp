#include "app/Version.h"

#include "app/VersionReply.h"
#include "platform/General.h"
#include "platform/LinkLabel.h"
#include "tests/support/RecordingShellOpen.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestScopes.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLabel>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <deque>
#include <gtest/gtest.h>
#include <memory>

namespace {

QByteArray HttpResponse(const QByteArray& body, const QByteArray& status = "200 OK") {
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// A version server on 127.0.0.1 that answers each connection from a script and records the
// request lines it saw.
class TVersionServer : public QObject {
public:
    enum class TKind { Answer, Hold, Silent, Trickle };
    struct TScript {
        TKind Kind = TKind::Answer;
        QByteArray Response;
    };

    TVersionServer() {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                Accept(socket);
            }
        });
    }

    quint16 Port() const { return server_.serverPort(); }
    std::deque<TScript> Scripts;
    QStringList RequestLines;
    // Sends the held answer of connection `index`.
    void Release(int index) {
        if (index < 0 || size_t(index) >= held_.size()) {
            return;
        }
        auto& held = held_[size_t(index)];
        if (held.first) {
            held.first->write(held.second);
            held.first->disconnectFromHost();
        }
    }
    int Connections() const { return int(held_.size()); }

private:
    void Accept(QTcpSocket* socket) {
        socket->setParent(this);
        TScript script = Scripts.empty() ? TScript{} : Scripts.front();
        if (!Scripts.empty()) {
            Scripts.pop_front();
        }
        const size_t index = held_.size();
        held_.push_back({socket, script.Response});
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, script, request, index] {
            *request += socket->readAll();
            if (!request->contains("\r\n\r\n") || request->isEmpty()) {
                return;
            }
            RequestLines << QString::fromLatin1(request->left(request->indexOf("\r\n")));
            request->clear();
            switch (script.Kind) {
            case TKind::Answer:
                Release(int(index));
                break;
            case TKind::Hold:
            case TKind::Silent:
                break;
            case TKind::Trickle: {
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
                auto* timer = new QTimer(socket);
                connect(timer, &QTimer::timeout, socket, [socket] { socket->write("R"); });
                timer->start(40);
                break;
            }
            }
        });
    }

    QTcpServer server_;
    std::vector<std::pair<QPointer<QTcpSocket>, QByteArray>> held_;
};

struct TVersionEnv {
    TScopedSettingsFolder Folder;
    TScriptedUi Ui;
    TVersionForm Form;
    TVersionEnv() {
        Settings = TSettings();
        VersionForm = &Form;
        // Short enough for the silent and trickling servers, long enough for a loaded machine.
        Form.TransferTimeoutMs = 2000;
        Form.DeadlineMs = 5000;
    }
    ~TVersionEnv() {
        VersionForm = nullptr;
        Settings = TSettings();
    }

    // Shows the dialog once, waits for the check to end, and returns the label; OK closes it.
    QString Check(const std::function<void()>& whileShown = {}) {
        QString label;
        Ui.Forms.push_back([&](QDialog& dialog) {
            EXPECT_EQ(Form.YourVerLabel->text(), "3.10");
            if (Form.Checking() || Form.NewVerLabel->text() == "Retrieving...") {
                QSignalSpy finished(&Form, &TVersionForm::CheckFinished);
                if (whileShown) {
                    whileShown();
                }
                EXPECT_TRUE(finished.count() > 0 || finished.wait(60000));
            }
            label = Form.NewVerLabel->text();
            ClickButton(dialog, "OkBtn");
        });
        Checkfornewerversion1Click();
        return label;
    }
};

} // namespace

TEST(Version, ReplyTableOverTheNetwork) {
    struct Case {
        QByteArray Body;
        QString Label;
    };
    const Case cases[] = {
        {"Result=Ok\r\nVersion=3.20", "3.20"},
        {"RESULT=Ok\nversion=3.30\n", "3.30"},
        {"result=ok\nVersion=3.40", "Error retrieving version info"},
        {"Result=Error\nError=Unknown program", "Unknown program"},
        {"Result=Ok", ""},
        {"Result=Error", ""},
        {"Version=3.20", "Error retrieving version info"},
        {"Result=Ok\rResult=Error\rVersion=5\rError=no", "5"},
        {"\xEF\xBB\xBFResult=Ok\nVersion=3.50", "3.50"},
        {"Result=Ok\nVersion=<b>9</b>", "<b>9</b>"},
        {"Result=Ok\nVersion=a=b", "a=b"},
    };
    for (const Case& c : cases) {
        TVersionEnv env;
        TVersionServer server;
        server.Scripts.push_back({TVersionServer::TKind::Answer, HttpResponse(c.Body)});
        Settings.VersionHost = QStringLiteral("127.0.0.1:%1").arg(server.Port());
        EXPECT_EQ(env.Check(), c.Label) << c.Body.toStdString();
        // The label shows the network's text literally.
        EXPECT_EQ(env.Form.NewVerLabel->textFormat(), Qt::PlainText);
        ASSERT_EQ(server.RequestLines.size(), 1);
        EXPECT_EQ(server.RequestLines[0], "GET /version.php?program=Tavenor HTTP/1.1");
    }
}

TEST(Version, EveryFailureNamesTheHost) {
    using K = TVersionServer::TKind;
    struct Case {
        const char* Name;
        K Kind;
        QByteArray Response;
    };
    const Case cases[] = {
        {"404 with a valid body", K::Answer, HttpResponse("Result=Ok\nVersion=9", "404 Not Found")},
        {"500", K::Answer, HttpResponse("", "500 Internal Server Error")},
        {"silent server", K::Silent, {}},
        {"trickling server", K::Trickle, {}},
        {"oversized body", K::Answer,
         HttpResponse("Result=Ok\nVersion=1\n" + QByteArray(kMaxVersionReplyBytes, 'x'))},
        {"redirect loop", K::Answer, {}},
    };
    for (const Case& c : cases) {
        TVersionEnv env;
        TVersionServer server;
        QByteArray response = c.Response;
        if (QByteArray(c.Name) == "redirect loop") {
            const QByteArray self = "http://127.0.0.1:" + QByteArray::number(server.Port()) + "/x";
            response = "HTTP/1.1 302 Found\r\nLocation: " + self +
                       "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            for (int i = 0; i < 6; ++i) {
                server.Scripts.push_back({K::Answer, response});
            }
        } else {
            server.Scripts.push_back({c.Kind, response});
        }
        Settings.VersionHost = QStringLiteral("127.0.0.1:%1").arg(server.Port());
        EXPECT_EQ(env.Check(), "Error accessing 127.0.0.1") << c.Name;
        if (QByteArray(c.Name) == "redirect loop") {
            EXPECT_LE(server.Connections(), 1 + TVersionForm::kMaxRedirects);
        }
    }
    // A closed port, and host settings that do not name a host.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    for (const QString& host :
         {QStringLiteral("127.0.0.1:%1").arg(closedPort), QStringLiteral("evil.example/x?y"),
          QStringLiteral("user@127.0.0.1"), QStringLiteral("127.0.0.1:99999"), QString()}) {
        TVersionEnv env;
        Settings.VersionHost = host;
        EXPECT_EQ(env.Check(), "Error accessing " + VersionHostName(host)) << host.toStdString();
    }
}

// Handles events until the server has seen `count` requests, for at most a minute. The limit is
// in time, not in rounds: processEvents returns at once when nothing is pending, so a count of
// rounds can run out long before a loaded machine's check has connected.
void WaitForRequests(const TVersionServer& server, qsizetype count) {
    QDeadlineTimer deadline(60000);
    while (server.RequestLines.size() < count && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

TEST(Version, ALateReplyOfAnEarlierShowingIsDropped) {
    TVersionEnv env;
    env.Form.TransferTimeoutMs = 5000;
    env.Form.DeadlineMs = 10000;
    TVersionServer server;
    server.Scripts.push_back({TVersionServer::TKind::Hold, HttpResponse("Result=Ok\nVersion=1")});
    server.Scripts.push_back({TVersionServer::TKind::Hold, HttpResponse("Result=Ok\nVersion=2")});
    Settings.VersionHost = QStringLiteral("127.0.0.1:%1").arg(server.Port());

    // First showing: OK while the answer is held abandons the check.
    env.Ui.Forms.push_back([&](QDialog& dialog) {
        WaitForRequests(server, 1);
        ASSERT_EQ(server.RequestLines.size(), 1);
        EXPECT_EQ(env.Form.NewVerLabel->text(), "Retrieving...");
        ClickButton(dialog, "OkBtn");
    });
    Checkfornewerversion1Click();
    EXPECT_FALSE(env.Form.Checking());

    // Second showing: the first answer arrives late, then the second.
    const QString label = env.Check([&] {
        WaitForRequests(server, 2);
        ASSERT_EQ(server.RequestLines.size(), 2);
        server.Release(0);
        server.Release(1);
    });
    EXPECT_EQ(label, "2");
}

TEST(Version, UpgradeLinkOpensOnlyWebAddresses) {
    TVersionEnv env;
    TRecordingShellOpen opener;
    Settings.UpgradeURL = "http://www.tavenor.example/upgrade.html";
    env.Form.Prepare();
    EXPECT_EQ(env.Form.PatchURL->text(), Settings.UpgradeURL);
    env.Form.PatchURLClick();
    Settings.UpgradeURL = "file:///etc/passwd";
    env.Form.PatchURLClick();
    EXPECT_EQ(opener.Opened, QStringList{"http://www.tavenor.example/upgrade.html"});
}

TEST(VersionReply, LabelsAreCutAt200Characters) {
    const QString longText(500, QLatin1Char('v'));
    const QString shown =
        VersionLabelText(VersionReplyMessage("Result=Ok\nVersion=" + longText.toLatin1()));
    EXPECT_EQ(shown.size(), kMaxVersionLabelChars);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_EQ(VersionLabelText("3.20"), "3.20");
}
