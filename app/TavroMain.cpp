// Program entry of Tavro.
#include "app/Main.h"
#include "platform/Progress.h"
#include "platform/QuitSignals.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QSessionManager>
#include <climits>
#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kHandOverTimeoutMs = 10000;

std::string ProgramPath(const char* argv0) {
    char buffer[PATH_MAX + 1];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string(argv0);
}

std::string CurrentFolder() {
    std::vector<char> buffer(PATH_MAX + 1);
    return ::getcwd(buffer.data(), buffer.size()) != nullptr ? std::string(buffer.data()) : "/";
}

// The names of a command line as exact absolute bytes; a first "--" only ends the options.
std::vector<std::string> CommandLineNames(int argc, char** argv) {
    std::vector<std::string> names;
    const std::string folder = CurrentFolder();
    int first = 1;
    if (argc > 1 && std::string(argv[1]) == "--") {
        first = 2;
    }
    for (int i = first; i < argc; ++i) {
        names.push_back(AbsoluteName(argv[i], folder));
    }
    return names;
}

} // namespace

int main(int argc, char** argv) {
    // A write past a file-size limit must fail with an error, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);

    // Decided before any Qt object exists, so a second start needs no display.
    const std::string stem = InstanceFileStem(InstanceMutexName(ProgramPath(argv[0])));
    const TInstanceLock lock = AcquireInstanceLock(UserRuntimeFolder(), stem);
    if (lock.Role == TInstanceRole::Second) {
        std::string error;
        if (!SendHandOver(lock.SocketPath, CommandLineNames(argc, argv), kHandOverTimeoutMs,
                          error)) {
            std::fprintf(stderr, "Tavro: %s; the files were not opened.\n", error.c_str());
            return 1;
        }
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavenor"));
    // QApplication has taken its own options out of argv.
    const std::vector<std::string> names = CommandLineNames(argc, argv);

    auto* form = new TMainForm;
    MainForm = form;
    for (const std::string& name : names) {
        form->CommandLine.emplace_back(name.data(), static_cast<qsizetype>(name.size()));
    }
    // The forms that live for the whole run, after the main window.
    ProgressForm = new TProgressForm(form);

    // The end of the session and a request to terminate close the window, which saves the
    // settings once. In place before the socket exists, so whoever can find this copy can also
    // ask it to end properly.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, form,
                     [form](QSessionManager&) { form->close(); });
    InstallQuitSignals([form] { form->Terminate(); });

    TInstanceServer server;
    if (lock.Role == TInstanceRole::First && server.Listen(lock.SocketPath)) {
        QObject::connect(&server, &TInstanceServer::NamesReceived, form, &TMainForm::QueueHandOver);
        server.QueuedBytes = [form] { return form->QueuedHandOverBytes(); };
    }
    form->show();
    const int rc = app.exec();
    delete ProgressForm;
    ProgressForm = nullptr;
    delete form;
    return rc;
}
