// Program entry of Tavro.
#include "app/Main.h"
#include "platform/Progress.h"

#include <QApplication>
#include <csignal>

int main(int argc, char** argv) {
    // A write past a file-size limit must fail with an error, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavenor"));
    auto* form = new TMainForm;
    MainForm = form;
    // The forms that live for the whole run, after the main window.
    ProgressForm = new TProgressForm(form);
    form->show();
    const int rc = app.exec();
    delete ProgressForm;
    ProgressForm = nullptr;
    delete form;
    return rc;
}
