// The real program: a request to terminate closes the window the normal way, so the settings of
// the run are saved.
#include "tests/support/TestFiles.h"

#include <QDirIterator>
#include <QFile>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Both signals are tried, each on a fresh temporary home and a fresh child, because each must lead
// to a normal close rather than death by the signal.
TEST(TavroMain, SettingsAreSavedOnTerminate) {
    for (int signal : {SIGTERM, SIGHUP}) {
        TTestDir dir;
        const std::string runtime = QFile::encodeName(dir.Path("runtime")).toStdString();
        ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
        const std::vector<std::string> env = {
            "HOME=" + QFile::encodeName(dir.Path()).toStdString(),
            "XDG_CONFIG_HOME=" + QFile::encodeName(dir.Path("config")).toStdString(),
            "XDG_RUNTIME_DIR=" + runtime,
            "QT_QPA_PLATFORM=offscreen",
            "PATH=/usr/bin:/bin",
            "ASAN_OPTIONS=detect_leaks=0"};
        // The child replaces itself with the program under a fixed environment, so only the
        // temporary directories are read and written. If execve fails, exit code 121 ends the
        // child at once.
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::vector<char*> envp;
            for (const std::string& e : env) {
                envp.push_back(const_cast<char*>(e.c_str()));
            }
            envp.push_back(nullptr);
            char* argv[] = {const_cast<char*>(TAVRO_PATH), nullptr};
            ::execve(TAVRO_PATH, argv, envp.data());
            ::_exit(121);
        }
        // The program listens for second starts once its window exists: wait for the socket.
        bool up = false;
        int status = 0;
        // The loop ends on either of two events: a socket appears under the runtime directory, or
        // waitpid reports that the child has already ended, in which case up stays false.
        while (!up && ::waitpid(pid, &status, WNOHANG) == 0) {
            QDirIterator it(dir.Path("runtime"), {"*.sock"}, QDir::System);
            up = it.hasNext();
            if (!up) {
                ::usleep(5000);
            }
        }
        ASSERT_TRUE(up) << "the program ended early";
        ASSERT_EQ(::kill(pid, signal), 0);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // False means the signal killed the process, so the closing path that writes settings
        // never ran.
        EXPECT_TRUE(WIFEXITED(status)) << "ended by the signal instead of closing";
        QString settings;
        // Every .conf and .ini file under the config directory is joined, so the check does not
        // depend on which file name or subfolder the settings land in.
        QDirIterator it(dir.Path("config"), {"*.conf", "*.ini"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            settings += QString::fromUtf8(ReadFileBytes(it.next()));
        }
        EXPECT_TRUE(settings.contains("MainWidth=800")) << signal << settings.toStdString();
    }
}
