#include "app/Version.h"

#include "app/VersionReply.h"
#include "app/WrappingLabel.h"
#include "platform/General.h"
#include "platform/LinkLabel.h"
#include "tests/support/ChildPeak.h"
#include "tests/support/RecordingShellOpen.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestScopes.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Content-Length is the body's exact size and the connection closes after it, so the client reads
// exactly this body. For example, a body of "Result=Ok" gives "Content-Length: 9".
QByteArray HttpResponse(const QByteArray& body, const QByteArray& status = "200 OK") {
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// A version server on 127.0.0.1 that answers each connection from a script and records the
// request lines it saw.
class TVersionServer : public QObject {
public:
    // Answer sends the scripted response once the request headers are in. Hold keeps it until
    // Release. Silent never answers. Trickle promises 100000 bytes, then sends one byte every 40
    // ms, so neither the body nor the silence ever ends.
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
    // Scripts are taken one per accepted connection, in order. Once the queue is empty, a
    // connection gets a default Answer with an empty response: it writes nothing and disconnects.
    std::deque<TScript> Scripts;
    // The first line of each complete request, in the order the requests finished arriving.
    QStringList RequestLines;
    // Sends the held answer of connection `index`.
    void Release(int index) {
        // An out-of-range index is ignored.
        if (index < 0 || size_t(index) >= held_.size()) {
            return;
        }
        auto& held = held_[size_t(index)];
        // A QPointer goes null when its socket is deleted, so releasing a connection that is
        // already gone does nothing.
        if (held.first) {
            held.first->write(held.second);
            held.first->disconnectFromHost();
        }
    }

private:
    void Accept(QTcpSocket* socket) {
        socket->setParent(this);
        TScript script = Scripts.empty() ? TScript{} : Scripts.front();
        if (!Scripts.empty()) {
            Scripts.pop_front();
        }
        // The index is the connection's place in accept order, so Release(0) answers the first
        // connection accepted.
        const size_t index = held_.size();
        held_.push_back({socket, script.Response});
        // Shared so that every call of the lambda adds to the same buffer. It gathers partial
        // reads until the blank line that ends the headers.
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, script, request, index] {
            *request += socket->readAll();
            if (!request->contains("\r\n\r\n") || request->isEmpty()) {
                return;
            }
            RequestLines << QString::fromLatin1(request->left(request->indexOf("\r\n")));
            // Cleared so that a further request on the same connection is also recorded.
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
                // Parented to the socket, so the timer stops and is deleted along with its
                // connection.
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

// Folder is the first member, so it is built before Ui and Form. The constructor resets the global
// Settings and points VersionForm at this Form. The destructor undoes both before the members are
// destroyed, so the next test starts clean.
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
            // If the check already ended before the dialog reached this handler, there is nothing
            // to wait for.
            if (Form.Checking() || Form.NewVerLabel->text() == "Retrieving...") {
                // The spy is created before whileShown runs, so a CheckFinished emitted during
                // whileShown is still counted by count().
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

// Going by the expected labels: key names ignore case but the value Ok does not. CR, LF and CRLF
// all end lines. A UTF-8 BOM is skipped. The first Result line decides. The value is split at the
// first '=' only. Result=Ok without a Version gives an empty label.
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
        // Exactly one request per check, and it names the program in the query.
        EXPECT_EQ(server.RequestLines[0], "GET /version.php?program=Tavenor HTTP/1.1");
    }
}

// A valid body under a 404 status still counts as a failure. So do an empty 500, a silent server,
// a trickle, a body beyond kMaxVersionReplyBytes, and endless redirects.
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
            // Each redirect names a new address, so a request the client sends again on a fresh
            // connection (after the server closed the one it had) is told from a redirect taken.
            const QByteArray self = "http://127.0.0.1:" + QByteArray::number(server.Port()) + "/x";
            // Eight 302 answers, each pointing to /x0, /x1 and so on, more than the client may
            // follow.
            for (int i = 0; i < 8; ++i) {
                server.Scripts.push_back(
                    {K::Answer, "HTTP/1.1 302 Found\r\nLocation: " + self + QByteArray::number(i) +
                                    "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"});
            }
        } else {
            server.Scripts.push_back({c.Kind, response});
        }
        Settings.VersionHost = QStringLiteral("127.0.0.1:%1").arg(server.Port());
        EXPECT_EQ(env.Check(), "Error accessing 127.0.0.1") << c.Name;
        if (QByteArray(c.Name) == "redirect loop") {
            // Addresses asked for, not connections or requests: the client may open a spare
            // connection that carries none, or send a request again when its connection closed.
            const QSet<QString> asked(server.RequestLines.begin(), server.RequestLines.end());
            // The distinct request lines seen are at most the first request plus kMaxRedirects
            // followed.
            EXPECT_LE(asked.size(), 1 + TVersionForm::kMaxRedirects);
        }
    }
    // A closed port, and host settings that do not name a host.
    quint16 closedPort = 0;
    {
        // The probe listener is destroyed at the end of this block, so its port is one that
        // nothing of this test listens on.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    // The list also holds a host with a path and query, one with a user part, a port above 65535,
    // and an empty host.
    for (const QString& host :
         {QStringLiteral("127.0.0.1:%1").arg(closedPort), QStringLiteral("evil.example/x?y"),
          QStringLiteral("user@127.0.0.1"), QStringLiteral("127.0.0.1:99999"), QString()}) {
        TVersionEnv env;
        Settings.VersionHost = host;
        // The expected label is built with VersionHostName, so the name shown for malformed
        // settings comes from that function.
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
    // Longer limits than the defaults, so neither held answer times out before it is released.
    env.Form.TransferTimeoutMs = 5000;
    env.Form.DeadlineMs = 10000;
    TVersionServer server;
    server.Scripts.push_back({TVersionServer::TKind::Hold, HttpResponse("Result=Ok\nVersion=1")});
    server.Scripts.push_back({TVersionServer::TKind::Hold, HttpResponse("Result=Ok\nVersion=2")});
    Settings.VersionHost = QStringLiteral("127.0.0.1:%1").arg(server.Port());

    // First showing: OK while the answer is held abandons the check.
    env.Ui.Forms.push_back([&](QDialog& dialog) {
        // The check is still waiting on the held first answer when OK is pressed here.
        WaitForRequests(server, 1);
        ASSERT_EQ(server.RequestLines.size(), 1);
        EXPECT_EQ(env.Form.NewVerLabel->text(), "Retrieving...");
        ClickButton(dialog, "OkBtn");
    });
    Checkfornewerversion1Click();
    // Pressing OK ended the check, even though its reply was still outstanding.
    EXPECT_FALSE(env.Form.Checking());

    // Second showing: the first answer arrives late, then the second.
    const QString label = env.Check([&] {
        WaitForRequests(server, 2);
        ASSERT_EQ(server.RequestLines.size(), 2);
        // The first showing's answer now arrives on its abandoned connection. The label must still
        // come from the second answer.
        server.Release(0);
        server.Release(1);
    });
    EXPECT_EQ(label, "2");
}

TEST(Version, UpgradeLinkOpensOnlyWebAddresses) {
    TVersionEnv env;
    TRecordingShellOpen opener;
    Settings.UpgradeURL = "http://www.tavenor.example/upgrade.html";
    // Prepare copies Settings.UpgradeURL into the link's text.
    env.Form.Prepare();
    EXPECT_EQ(env.Form.PatchURL->text(), Settings.UpgradeURL);
    env.Form.PatchURLClick();
    // A file: address is never passed to the opener, so Opened holds only the http address.
    Settings.UpgradeURL = "file:///etc/passwd";
    env.Form.PatchURLClick();
    EXPECT_EQ(opener.Opened, QStringList{"http://www.tavenor.example/upgrade.html"});
}

TEST(VersionReply, LabelsAreCutAt200Characters) {
    const QString longText(500, QLatin1Char('v'));
    const QString shown =
        VersionLabelText(VersionReplyMessage("Result=Ok\nVersion=" + longText.toLatin1()));
    // The cut text, including its trailing ellipsis U+2026, is exactly kMaxVersionLabelChars long.
    // A short text passes through unchanged.
    EXPECT_EQ(shown.size(), kMaxVersionLabelChars);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_EQ(VersionLabelText("3.20"), "3.20");
}

TEST(VersionReply, LabelsShowPrintableCharactersOnly) {
    struct Case {
        QString Text;
        QString Shown;
    };
    const QString face = QString::fromUcs4(U"\U0001F600", 1);
    // NUL, the right-to-left override, line and paragraph separators, tab, zero-width space, BEL
    // and ESC are removed. The printable "[1m" after ESC stays, and so do accented letters and an
    // emoji stored as a surrogate pair.
    const Case cases[] = {
        {QString::fromUtf16(u"3\u0000.20", 5), "3.20"},
        {QString::fromUtf16(u"3.2\u202E0"), "3.20"},
        {QString::fromUtf16(u"3.\u20282\u20290"), "3.20"},
        {QString::fromUtf16(u"\t3.20\u200B\u0007\u001B[1m"), "3.20[1m"},
        {QString::fromUtf16(u"Vers\u00E3o 3,20 \u00DF"),
         QString::fromUtf16(u"Vers\u00E3o 3,20 \u00DF")},
        {"v" + face, "v" + face},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VersionLabelText(c.Text), c.Shown) << c.Text.toStdString();
    }
    // Control characters do not count towards the 200, and a cut never splits a character.
    const QString padded = QString(300, QChar(0x202E)) + QString(200, QLatin1Char('v'));
    // 300 overrides plus 200 'v' give exactly the 200 'v' with no ellipsis, so removal happens
    // before the length is counted.
    EXPECT_EQ(VersionLabelText(padded), QString(200, QLatin1Char('v')));
    // The input is 'v' plus 150 two-unit faces, 301 UTF-16 units in all. The cut keeps 'v' plus 99
    // faces (199 units) plus the ellipsis, which makes 200, and no face is split.
    const QString faces = "v" + face.repeated(150);
    const QString cut = VersionLabelText(faces);
    EXPECT_LE(cut.size(), kMaxVersionLabelChars);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
    EXPECT_EQ(cut.chopped(1), "v" + face.repeated(99));
}

TEST(Version, TheLabelShowsOnlyTheServersPrintableCharacters) {
    TVersionEnv env;
    TVersionServer server;
    // The raw bytes hold NUL, the UTF-8 encodings of U+202E and U+2028, and ESC. All of them are
    // removed after decoding, leaving "3.20".
    const QByteArray body = QByteArray("Result=Ok\nVersion=3") + '\0' + ".2\xE2\x80\xAE" + "0" +
                            "\xE2\x80\xA8" + "\x1B";
    server.Scripts.push_back({TVersionServer::TKind::Answer, HttpResponse(body)});
    Settings.VersionHost = QStringLiteral("127.0.0.1:%1").arg(server.Port());
    EXPECT_EQ(env.Check(), "3.20");
}

TEST(Version, EnterClosesTheDialogAndTabThenEnterOpensTheUpgradePage) {
    TVersionEnv env;
    TRecordingShellOpen opener;
    Settings.UpgradeURL = "http://www.tavenor.example/upgrade.html";
    TVersionServer server;
    // Two answers are queued, one for each showing of the dialog.
    server.Scripts.push_back({TVersionServer::TKind::Answer, HttpResponse("Result=Ok\nVersion=4")});
    server.Scripts.push_back({TVersionServer::TKind::Answer, HttpResponse("Result=Ok\nVersion=4")});
    Settings.VersionHost = QStringLiteral("127.0.0.1:%1").arg(server.Port());

    int result = -1;
    bool visibleAfter = true;
    env.Ui.Forms.push_back([&](QDialog& dialog) {
        QWidget* focus = FocusedIn(dialog);
        // Ok has the focus and is the default button, so Return accepts the dialog.
        EXPECT_EQ(focus, env.Form.OkBtn);
        EXPECT_TRUE(env.Form.OkBtn->isDefault());
        QTest::keyClick(focus, Qt::Key_Return);
        result = dialog.result();
        visibleAfter = dialog.isVisible();
    });
    Checkfornewerversion1Click();
    EXPECT_EQ(result, int(QDialog::Accepted));
    EXPECT_FALSE(visibleAfter);
    // Closing with Return opened nothing.
    EXPECT_EQ(opener.Opened, QStringList{});

    // The next showing opens with Ok focused again; Tab reaches the link.
    env.Ui.Forms.push_back([&](QDialog& dialog) {
        QWidget* focus = FocusedIn(dialog);
        EXPECT_EQ(focus, env.Form.OkBtn);
        QTest::keyClick(focus, Qt::Key_Tab);
        focus = FocusedIn(dialog);
        // One Tab moves the focus from Ok to the link. Return on the link opens the page and
        // leaves the dialog showing.
        EXPECT_EQ(focus, env.Form.PatchURL);
        QTest::keyClick(focus, Qt::Key_Return);
        visibleAfter = dialog.isVisible();
        ClickButton(dialog, "OkBtn");
    });
    Checkfornewerversion1Click();
    EXPECT_TRUE(visibleAfter);
    EXPECT_EQ(opener.Opened, QStringList{Settings.UpgradeURL});
}

TEST(Version, ALongReplyWrapsAndTheDialogStaysWithinTheScreen) {
    TVersionEnv env;
    TVersionServer server;
    // The answers are a single 200-character word, forty "word" separated by spaces (199
    // characters after trimming), and then a short "3.20".
    const QByteArray word(200, 'v');
    QByteArray words;
    for (int i = 0; i < 40; ++i) {
        words += "word ";
    }
    for (const QByteArray& version : {word, words.trimmed(), QByteArray("3.20")}) {
        server.Scripts.push_back(
            {TVersionServer::TKind::Answer, HttpResponse("Result=Ok\nVersion=" + version)});
    }
    Settings.VersionHost = QStringLiteral("127.0.0.1:%1").arg(server.Port());
    const int screenWidth = QApplication::primaryScreen()->availableGeometry().width();

    QSize opened;
    QSize shown;
    QString text;
    bool wholeTextShown = false;
    auto check = [&] {
        env.Ui.Forms.push_back([&](QDialog& dialog) {
            opened = dialog.size();
            QSignalSpy finished(&env.Form, &TVersionForm::CheckFinished);
            EXPECT_TRUE(finished.wait(60000));
            QApplication::processEvents(); // the layout follows the new text
            shown = dialog.size();
            text = env.Form.NewVerLabel->text();
            const QLabel& label = *env.Form.NewVerLabel;
            // The whole text is shown when the label is at least as tall as its text needs at its
            // current width, and its right edge lies inside the dialog.
            wholeTextShown = label.height() >= label.heightForWidth(label.width()) &&
                             label.geometry().right() < dialog.width();
            ClickButton(dialog, "OkBtn");
        });
        Checkfornewerversion1Click();
    };
    QSize first;
    for (const QByteArray& version : {word, words.trimmed()}) {
        check();
        if (!first.isValid()) {
            first = opened;
        }
        EXPECT_EQ(text, QString::fromLatin1(version));
        EXPECT_LE(shown.width(), screenWidth);
        // A long answer wraps inside the dialog instead of widening it.
        EXPECT_EQ(shown.width(), opened.width()) << "the dialog grew wider";
        EXPECT_TRUE(wholeTextShown);
    }
    // A short answer after a long one: the dialog is back at its own size.
    check();
    EXPECT_EQ(text, "3.20");
    // Both the opening size and the shown size after a short answer equal the size of the first
    // opening.
    EXPECT_EQ(opened, first);
    EXPECT_EQ(shown, first);
}

TEST(Version, TheAnswerWrapsAtSpacesAndBreaksOnlyAWordWiderThanTheDialog) {
    TVersionEnv env;
    TVersionServer server;
    const QString host = QStringLiteral("www.tavenor.example");
    // 80 'h' make a single word meant to be wider than the dialog.
    const QString longHost = QStringLiteral("www.") + QString(80, QLatin1Char('h')) + ".example";
    for (const QString& name : {host, longHost}) {
        server.Scripts.push_back(
            {TVersionServer::TKind::Answer,
             HttpResponse("Result=Error\nError=Error accessing " + name.toLatin1())});
    }
    Settings.VersionHost = QStringLiteral("127.0.0.1:%1").arg(server.Port());
    for (const QString& name : {host, longHost}) {
        SCOPED_TRACE(name.toStdString());
        QStringList lines;
        int width = 0;
        env.Ui.Forms.push_back([&](QDialog& dialog) {
            QSignalSpy finished(&env.Form, &TVersionForm::CheckFinished);
            EXPECT_TRUE(finished.wait(60000));
            QApplication::processEvents(); // the layout follows the new text
            // If the label is not a TWrappingLabel, width stays 0 and the ASSERT_GT below fails.
            auto* label = dynamic_cast<TWrappingLabel*>(env.Form.NewVerLabel);
            if (label != nullptr) {
                lines = label->Lines();
                width = label->contentsRect().width();
            }
            ClickButton(dialog, "OkBtn");
        });
        Checkfornewerversion1Click();
        ASSERT_GT(width, 0);
        const QFontMetrics metrics(env.Form.NewVerLabel->font());
        const QString text = "Error accessing " + name;
        // This precondition makes sure the test really exercises wrapping.
        ASSERT_GT(metrics.horizontalAdvance(text), width) << "the answer must need two lines";
        for (const QString& line : lines) {
            EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
        }
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines[0], "Error accessing");
        // The host name is one word: whole on a line of its own, or, wider than the dialog, in
        // pieces that each fill their line.
        const QStringList pieces = lines.mid(1);
        EXPECT_EQ(pieces.join(QString()), name);
        if (metrics.horizontalAdvance(name) <= width) {
            EXPECT_EQ(pieces, QStringList{name});
        } else {
            EXPECT_GE(pieces.size(), 2);
            for (int i = 0; i + 1 < pieces.size(); ++i) {
                // Each piece plus the first character of the next would overflow, so each piece
                // holds as much as its line can.
                EXPECT_GT(metrics.horizontalAdvance(pieces[i] + pieces[i + 1].front()), width)
                    << "line " << i + 1 << " could hold more";
            }
        }
    }
}

namespace {

// A version server on 127.0.0.1, on a thread of its own, whose reply is a chunked body that goes
// on until `limit` bytes or `seconds` have passed or the client has gone, whichever comes first.
class TEndlessServer {
public:
    // The address is zeroed apart from family and loopback, so port 0 lets the system choose a
    // port, which getsockname then reads back. On any failure port_ stays 0 and no thread starts.
    TEndlessServer(uint64_t limit, int seconds) : limit_(limit), seconds_(seconds) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener_, 4) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~TEndlessServer() {
        // The serving loops poll in 100 ms steps and check stop_ each time, so the join waits at
        // most about that long once a step ends.
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (listener_ >= 0) {
            close(listener_);
        }
    }
    quint16 Port() const { return port_; }
    uint64_t Sent() const { return sent_; }

private:
    // Only one connection is accepted. Every wait below is a 100 ms poll followed by an expiry
    // check, so the thread never blocks past stop_ or the time limit.
    void Serve() {
        const auto start = std::chrono::steady_clock::now();
        auto expired = [&] {
            return stop_ ||
                   std::chrono::steady_clock::now() - start > std::chrono::seconds(seconds_);
        };
        pollfd wait{listener_, POLLIN, 0};
        while (!expired() && poll(&wait, 1, 100) == 0) {
        }
        if (expired()) {
            return;
        }
        const int peer = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) {
            return;
        }
        QByteArray request;
        char buffer[4096];
        // The request is read up to the end of its headers and is not checked further.
        while (!request.contains("\r\n\r\n") && !expired()) {
            pollfd in{peer, POLLIN, 0};
            if (poll(&in, 1, 100) <= 0) {
                continue;
            }
            const ssize_t got = recv(peer, buffer, sizeof buffer, 0);
            if (got <= 0) {
                break;
            }
            request.append(buffer, got);
        }
        QByteArray out = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
                         "Transfer-Encoding: chunked\r\n\r\n";
        // Each chunk is 65536 bytes, written as hex "10000". No closing zero-size chunk is ever
        // sent, so the client never sees the body end.
        const QByteArray chunk =
            QByteArray::number(64 * 1024, 16) + "\r\n" + QByteArray(64 * 1024, 'x') + "\r\n";
        bool first = true;
        while (sent_ < limit_ && !expired()) {
            // The first piece is the headers with the first chunk appended, and later pieces are
            // the chunk alone.
            const QByteArray& piece = first ? out.append(chunk) : chunk;
            first = false;
            qsizetype at = 0;
            while (at < piece.size() && !expired()) {
                pollfd ready{peer, POLLOUT, 0};
                if (poll(&ready, 1, 100) <= 0) {
                    continue;
                }
                // MSG_NOSIGNAL turns a write to a closed client into an error return instead of a
                // SIGPIPE.
                const ssize_t put =
                    send(peer, piece.constData() + at, size_t(piece.size() - at), MSG_NOSIGNAL);
                if (put <= 0) {
                    close(peer);
                    return; // the client has gone
                }
                at += put;
                // Header bytes count too. The limit is checked only between pieces, so sent_ can
                // pass it by up to one piece.
                sent_ += uint64_t(put);
            }
        }
        close(peer);
    }

    uint64_t limit_;
    int seconds_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_{false};
    // Atomic because the server thread writes it while Sent() may be called from another thread.
    std::atomic<uint64_t> sent_{0};
    std::thread thread_;
};

} // namespace

TEST(Version, AnEndlessReplyIsNeverHeldInMemory) {
    constexpr uint64_t kMiB = uint64_t(1) << 20;
    // One ordinary check first, in this process: the network's one-time set-up (its threads and
    // plugins) happens here, not in a forked child where a thread it waits for does not exist.
    {
        TVersionEnv env;
        TVersionServer server;
        server.Scripts.push_back(
            {TVersionServer::TKind::Answer, HttpResponse("Result=Ok\nVersion=1")});
        Settings.VersionHost = QStringLiteral("127.0.0.1:%1").arg(server.Port());
        // This warm-up check must succeed before any child is forked.
        ASSERT_EQ(env.Check(), "1");
    }
    uint64_t peaks[2] = {};
    int run = 0;
    // 256 and 1024 MiB bodies, each cut off after at most 30 s.
    for (const uint64_t limit : {256 * kMiB, 1024 * kMiB}) {
        TEndlessServer server(limit, 30);
        ASSERT_NE(server.Port(), 0);
        // The child is forked from a process whose network threads run: one that forks while a
        // thread holds the allocator's lock never gets going, and is tried again.
        TChildCost cost;
        // Up to three attempts. A run that finished or failed without timing out is not repeated.
        for (int attempt = 0; attempt < 3 && !cost.Finished; ++attempt) {
            cost = RunInChild(
                [&] {
                    TVersionEnv env;
                    env.Form.DeadlineMs = 20000;
                    Settings.VersionHost = QStringLiteral("127.0.0.1:%1").arg(server.Port());
                    // The child reports 1 only when the endless reply ended as an access error for
                    // the host.
                    return env.Check() == "Error accessing 127.0.0.1" ? 1 : 0;
                },
                120000);
            if (!cost.TimedOut) {
                break;
            }
        }
        ASSERT_TRUE(cost.Finished);
        EXPECT_EQ(cost.Result, 1);
        peaks[run++] = cost.PeakBytes;
        // Even the 1024 MiB body must keep the child's peak memory at or under 256 MiB.
        EXPECT_LE(cost.PeakBytes, 256 * kMiB) << "a body of " << limit / kMiB << " MiB";
    }
    // The larger body costs no more than the smaller one.
    EXPECT_LE(peaks[1], peaks[0] + 32 * kMiB);
}
