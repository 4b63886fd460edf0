#pragma once
// A temporary home folder for the folder-tree tests: HOME and XDG_CONFIG_HOME point into a
// temporary folder for the life of the object (the desktop folder is set by user-dirs.dirs).
#include "tests/support/TestFiles.h"

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

class TTempHome {
public:
    explicit TTempHome(const QString& desktopName = QString())
        : oldHome_(qgetenv("HOME")), oldConfig_(qgetenv("XDG_CONFIG_HOME")) {
        QDir().mkpath(Home());
        QDir().mkpath(dir_.Path("config"));
        if (!desktopName.isEmpty()) {
            QDir().mkpath(Home() + "/" + desktopName);
            dir_.Write("config/user-dirs.dirs",
                       ("XDG_DESKTOP_DIR=\"$HOME/" + desktopName + "\"\n").toUtf8());
        } else {
            dir_.Write("config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
        }
        qputenv("HOME", Home().toUtf8());
        qputenv("XDG_CONFIG_HOME", dir_.Path("config").toUtf8());
    }
    ~TTempHome() {
        qputenv("HOME", oldHome_);
        if (oldConfig_.isEmpty()) {
            qunsetenv("XDG_CONFIG_HOME");
        } else {
            qputenv("XDG_CONFIG_HOME", oldConfig_);
        }
    }
    QString Home() const { return QDir::cleanPath(dir_.Path("home")); }
    QString Path(const QString& rel) const { return Home() + "/" + rel; }
    void Mkdir(const QString& rel) const { QDir().mkpath(Path(rel)); }

private:
    TTestDir dir_;
    QByteArray oldHome_;
    QByteArray oldConfig_;
};

// Mount tests mount in a mount namespace of their own. unshare() moves only the thread that calls
// it: threads the test program made before (a transfer batch's pool) would stay outside and see
// other mounts, and every later test would run in the changed namespace. So such a test runs in
// a process of its own: the test program again, filtered to that one test, which enters the
// namespace before its body runs. The test program itself waits for it (within a deadline) and
// reports its failures, or its reason to skip, as the test's own.
//
// A test begins with RUN_IN_PRIVATE_MOUNT_NAMESPACE(); the rest of its body runs only in the
// child.
#define RUN_IN_PRIVATE_MOUNT_NAMESPACE()                                                           \
    do {                                                                                           \
        const TMountNamespaceStep mountStep = EnterPrivateMountNamespace();                        \
        if (!mountStep.Skip.isEmpty()) {                                                           \
            GTEST_SKIP() << mountStep.Skip.toStdString();                                          \
        }                                                                                          \
        if (!mountStep.RunBody) {                                                                  \
            return;                                                                                \
        }                                                                                          \
    } while (false)

struct TMountNamespaceStep {
    bool RunBody = false; // in the child, inside its namespace
    QString Skip;         // why the test is skipped
};

inline constexpr char kMountNamespaceChild[] = "TAVENOR_MOUNT_NAMESPACE_TEST";
// Long enough for a start of the test program with sanitizers on a loaded machine.
inline constexpr int kMountNamespaceDeadlineMs = 300'000;

inline TMountNamespaceStep EnterPrivateMountNamespace() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString test = QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') +
                         QString::fromUtf8(info->name());
    if (::getuid() != 0) {
        return {false, QStringLiteral("mounting needs root")};
    }
    if (qEnvironmentVariable(kMountNamespaceChild) == test) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return {false, QStringLiteral("no private mount namespace here")};
        }
        return {true, QString()};
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys()) {
        if (name.startsWith(QLatin1String("GTEST_"))) {
            environment.remove(
                name); // the child writes no report of the parent's and repeats nothing
        }
    }
    environment.insert(QString::fromLatin1(kMountNamespaceChild), test);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--gtest_filter=") + test});
    if (!child.waitForStarted()) {
        ADD_FAILURE() << "the test program could not be started again: "
                      << child.errorString().toStdString();
        return {};
    }
    if (!child.waitForFinished(kMountNamespaceDeadlineMs)) {
        child.kill();
        child.waitForFinished();
        ADD_FAILURE() << "the test did not end within " << kMountNamespaceDeadlineMs / 1000
                      << " s in its own process:\n"
                      << child.readAll().toStdString();
        return {};
    }
    const QByteArray output = child.readAll();
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        ADD_FAILURE() << "in its own process the test failed:\n" << output.toStdString();
        return {};
    }
    if (!output.contains("[       OK ] " + test.toUtf8())) {
        const qsizetype skipped = output.indexOf("[  SKIPPED ]");
        if (skipped >= 0) {
            const qsizetype reasonStart = output.lastIndexOf("Skipped", skipped);
            return {false, QString::fromUtf8(output.mid(reasonStart < 0 ? skipped : reasonStart,
                                                        skipped - reasonStart))
                               .trimmed()};
        }
        ADD_FAILURE() << "in its own process the test did not run:\n" << output.toStdString();
    }
    return {};
}
