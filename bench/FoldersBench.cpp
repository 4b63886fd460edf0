// Reading a folder into the file list beside "ls -l" of the same folder (which also reads,
// stats and sorts by the locale), and expanding a folder of many subfolders in the tree beside
// "find -mindepth 1 -maxdepth 2 -type d" (the same folder reads). Same locale, same run. Every
// file of the folder is an image, so both sides list all of them; each side counts what it
// listed (the tools by their output lines).
#include "app/FileListModel.h"
#include "app/Main.h"
#include "app/ShellTree.h"
#include "bench/BenchMain.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

QTemporaryDir& Scratch() {
    static QTemporaryDir dir;
    return dir;
}

// Writes a new fixture out before it is measured, so the first side to read it does not meet
// the file system still writing it back.
void Settle(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

// A folder of `count` image files with mixed-case names, made once.
QString FilesFolder(int count) {
    const QString folder = Scratch().filePath(QStringLiteral("files%1").arg(count));
    if (QDir(folder).exists()) {
        return folder;
    }
    QDir().mkpath(folder);
    std::mt19937 random(count);
    const char* extensions[] = {".jpg", ".JPG", ".png", ".gif", ".tif"};
    for (int i = 0; i < count; ++i) {
        const QByteArray name = QFile::encodeName(folder) + "/" + (i % 3 == 0 ? "Img_" : "img_") +
                                QByteArray::number(static_cast<int>(random() % 1000000)) + "_" +
                                QByteArray::number(i) + extensions[i % 5];
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ::close(fd);
    }
    Settle(folder);
    return folder;
}

// A folder of `count` subfolders, each with zero to two subfolders of its own.
QString TreeFolder(int count) {
    const QString folder = Scratch().filePath(QStringLiteral("tree%1").arg(count));
    if (QDir(folder).exists()) {
        return folder;
    }
    for (int i = 0; i < count; ++i) {
        const QByteArray sub = QFile::encodeName(folder) + "/dir" + QByteArray::number(i);
        QDir().mkpath(QFile::decodeName(sub));
        for (int j = 0; j < i % 3; ++j) {
            ::mkdir((sub + "/s" + QByteArray::number(j)).constData(), 0755);
        }
    }
    Settle(folder);
    return folder;
}

// Runs a tool with its output into a pipe that is read to the end; the lines it printed, or -1
// when it failed.
int Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    pid_t pid = 0;
    int lines = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        ::close(fds[1]);
        fds[1] = -1;
        lines = 0;
        char buffer[65536];
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
            lines += int(std::count(buffer, buffer + n, '\n'));
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            lines = -1;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (fds[1] >= 0) {
        ::close(fds[1]);
    }
    return lines;
}

TMainForm& Form() {
    static TMainForm* form = [] {
        TSettingsStore::SetFolder(Scratch().filePath(QStringLiteral("settings")));
        auto* f = new TMainForm;
        f->resize(800, 600);
        f->WMStartUp();
        return f;
    }();
    return *form;
}

void RefreshOurs(benchmark::State& state, int count) {
    const QString folder = FilesFolder(count);
    TMainForm& form = Form();
    // The tree learns of the new folder from its notifications, which the event loop reads.
    form.ShellTree->ProcessNotifications();
    form.ShellTree->SetPath(folder);
    if (form.CurrentFolder() != folder) {
        state.SkipWithError("the folder is not selected");
        return;
    }
    for (auto _ : state) {
        form.RefreshFileList(false);
    }
    RecordItems(state, int64_t(form.FileList.size()), count);
}

void RefreshRef(benchmark::State& state, int count) {
    const std::string folder = QFile::encodeName(FilesFolder(count)).toStdString();
    int lines = 0;
    for (auto _ : state) {
        lines = Run({"ls", "-l", folder});
    }
    RecordItems(state, lines - 1, count); // "total" comes first
}

// A new tree on the folder, expanded; false when not every subfolder was listed.
bool ExpandOnce(benchmark::State* timed, const QString& folder, int count) {
    auto* tree = new TShellTree;
    tree->SetPath(folder);
    TShellNode* node = tree->SelectedNode();
    if (timed != nullptr) {
        timed->ResumeTiming();
    }
    node->setExpanded(true);
    if (timed != nullptr) {
        timed->PauseTiming();
    }
    const bool whole = node->childCount() == count;
    delete tree;
    return whole;
}

// Each side reads the folder once before it is timed, as a program that has been running would
// have its memory and the folder's entries at hand.
void ExpandOurs(benchmark::State& state, int count) {
    const QString folder = TreeFolder(count);
    ExpandOnce(nullptr, folder, count);
    int whole = 0;
    for (auto _ : state) {
        state.PauseTiming();
        whole = ExpandOnce(&state, folder, count) ? count : 0;
        state.ResumeTiming();
    }
    RecordItems(state, whole, count);
}

void ExpandRef(benchmark::State& state, int count) {
    const std::string folder = QFile::encodeName(TreeFolder(count)).toStdString();
    const std::vector<std::string> find = {"find",      folder, "-mindepth", "1",
                                           "-maxdepth", "2",    "-type",     "d"};
    Run(find);
    int lines = 0;
    for (auto _ : state) {
        lines = Run(find);
    }
    // Each subfolder and the subfolders under it: i % 3 of them under subfolder i.
    int expected = 0;
    for (int i = 0; i < count; ++i) {
        expected += 1 + i % 3;
    }
    RecordItems(state, lines, expected);
}

// Laying out the list view of 100,000 files: reported on its own, as a guard.
void ListLayout(benchmark::State& state) {
    TMainForm& form = Form();
    const QString folder = FilesFolder(100000);
    form.ShellTree->ProcessNotifications();
    form.ShellTree->SetPath(folder);
    form.RefreshFileList(false);
    QListView* view = form.FileListView;
    double last = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        view->reset();
        view->doItemsLayout();
        view->scrollToBottom();
        QApplication::processEvents();
        last = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    }
    std::printf("layout: 100000-item file list laid out in %.1f ms\n", last);
}

// Registered with their counts bound, so each pair is named NAME/ours and NAME/ref.
const bool kRegistered = [] {
    for (int count : {10000, 100000}) {
        const std::string name = "folders_refresh_" + std::to_string(count / 1000) + "k";
        benchmark::RegisterBenchmark((name + "/ours").c_str(), [count](benchmark::State& s) {
            RefreshOurs(s, count);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/ref").c_str(), [count](benchmark::State& s) {
            RefreshRef(s, count);
        })->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("folders_expand_10k/ours", [](benchmark::State& s) {
        ExpandOurs(s, 10000);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("folders_expand_10k/ref", [](benchmark::State& s) {
        ExpandRef(s, 10000);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("folders_layout_100k", ListLayout)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    return true;
}();

} // namespace
