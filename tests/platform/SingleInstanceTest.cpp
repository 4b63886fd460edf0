/*
 * Tests the single-instance pieces. It covers deriving the instance name and file stem from a
 * program path, making names absolute, the lock that decides whether a process runs first or
 * second, and the socket server that receives handed-over file names. A second copy sends its
 * names through SendHandOver as a frame like those from EncodeHandOver. The server, pumped by
 * ProcessPending and the Qt event loop, emits NamesReceived and answers with one byte. Helpers
 * fork clients or the real program while the test process keeps serving, and heavier checks run in
 * a child so that memory and file-handle limits apply to the server alone.
 */
#include "platform/SingleInstance.h"
#include "platform/HandOverFrame.h"
#include "tests/support/ChildPeak.h"
#include "tests/support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Turns a QString into the file-system bytes that the POSIX calls below take.
std::string Std(const QString& s) {
    return QFile::encodeName(s).toStdString();
}

// Runs a program with exact argument bytes, in a folder, with only the given environment, and
// serves the instance server until it ends. Returns the exit status.
int RunServed(TInstanceServer& server, const std::string& program, const std::string& folder,
              const std::vector<std::string>& args, const std::vector<std::string>& env,
              std::string* errors = nullptr) {
    // The pipe carries the child's standard error back, so a failing run can print what the
    // program said.
    int errPipe[2];
    if (::pipe(errPipe) != 0) {
        return -1;
    }
    const pid_t pid = ::fork();
    // In the child, stderr goes to the pipe and the folder becomes the working one, so relative
    // names resolve against it. Exit codes 120 and 121 tell a failed chdir from a failed execve.
    if (pid == 0) {
        ::dup2(errPipe[1], 2);
        ::close(errPipe[0]);
        if (::chdir(folder.c_str()) != 0) {
            ::_exit(120);
        }
        // argv and envp hold exactly the given strings, so argument bytes arrive unchanged and
        // nothing of this process's environment is inherited.
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& e : env) {
            envp.push_back(const_cast<char*>(e.c_str()));
        }
        envp.push_back(nullptr);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(121);
    }
    ::close(errPipe[1]);
    int status = 0;
    // The server is pumped while the child is polled without blocking, since the child waits for
    // its answer before it ends.
    for (;;) {
        server.ProcessPending();
        QCoreApplication::processEvents();
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            break;
        }
        // Wait for the child or a connection, whichever comes first.
        ::usleep(1000);
    }
    // Drained only after the child has ended; with the parent's write end closed, read reaches end
    // of file once the child is gone.
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(errPipe[0], buffer, sizeof buffer)) > 0) {
        if (errors != nullptr) {
            errors->append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(errPipe[0]);
    // A child ended by a signal also counts as -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A socket bound to the path (and listening when asked) that nobody serves.
int BoundSocket(const std::string& path, bool listening) {
    // Bound but not listening, this models a socket file left behind by a copy that ended; the
    // path must fit sun_path with its terminating zero.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        (listening && ::listen(fd, 4) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A connection to the path; `flags` as socket() takes them (SOCK_NONBLOCK).
int ConnectTo(const std::string& path, int flags = 0) {
    // With SOCK_NONBLOCK, connect does not wait for room in the listen queue and fails instead,
    // giving -1.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

TEST(SingleInstance, NamesAndPaths) {
    // Each slash becomes a bar.
    EXPECT_EQ(InstanceMutexName("/a/b/Tavro"), "|a|b|Tavro");
    const std::string stem = InstanceFileStem("|a|b|Tavro");
    // The stem is Tavenor- followed by 32 characters, and it differs for different names.
    EXPECT_EQ(stem.size(), 8u + 32u);
    EXPECT_EQ(stem.rfind("Tavenor-", 0), 0u);
    EXPECT_NE(stem, InstanceFileStem("|a|c|Tavro"));
    // A very long program path still gives a short name.
    EXPECT_EQ(InstanceFileStem(std::string(5000, '|')).size(), 40u);

    struct Case {
        const char* Name;
        const char* Folder;
        const char* Expected;
    };
    // AbsoluteName joins relative names onto the folder and removes dot parts, double-dot parts
    // and doubled slashes. It never climbs above the root, and it keeps bytes such as bars,
    // newlines, 0xff and a leading dash.
    const Case cases[] = {
        {"a.jpg", "/w/d", "/w/d/a.jpg"},     {"../b.jpg", "/w/d", "/w/b.jpg"},
        {"./c/./d.jpg", "/w", "/w/c/d.jpg"}, {"/x//y/../z.jpg", "/w", "/x/z.jpg"},
        {"-b.jpg", "/w", "/w/-b.jpg"},       {"../../../../e", "/w", "/e"},
        {"x|y\n.jpg", "/w", "/w/x|y\n.jpg"}, {"a\xff.jpg", "/w", "/w/a\xff.jpg"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AbsoluteName(c.Name, c.Folder), c.Expected) << c.Name;
    }
}

TEST(SingleInstance, LockRoles) {
    TTestDir dir;
    const std::string folder = Std(dir.Path());
    TInstanceLock first = AcquireInstanceLock(folder, "Tavenor-test");
    EXPECT_EQ(first.Role, TInstanceRole::First);
    // A second lock on the same stem in the same folder is Second while the first is held; a
    // different stem is independent, and an empty folder gives Alone.
    EXPECT_EQ(AcquireInstanceLock(folder, "Tavenor-test").Role, TInstanceRole::Second);
    EXPECT_EQ(AcquireInstanceLock(folder, "Tavenor-other").Role, TInstanceRole::First);
    EXPECT_EQ(AcquireInstanceLock("", "Tavenor-test").Role, TInstanceRole::Alone);
    ::close(first.LockFd);
}

// The real program as the second copy, with no display at all: the names arrive as exact
// absolute bytes, made absolute against the second copy's own folder.
TEST(SingleInstance, RealSecondCopyHandsOverExactNames) {
    TTestDir dir;
    const std::string runtime = Std(dir.Path("runtime"));
    // Made 0700 and passed as XDG_RUNTIME_DIR, so the started program meets the lock taken here.
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    const std::string work = Std(dir.Path("work/sub"));
    ASSERT_TRUE(QDir().mkpath(dir.Path("work/sub")));
    const std::string program = TAVRO_PATH;
    char resolved[PATH_MAX];
    // The stem comes from the resolved program path, matching what the started copy derives, so
    // that copy finds the lock held and hands its names over.
    ASSERT_NE(::realpath(program.c_str(), resolved), nullptr);
    const std::string stem = InstanceFileStem(InstanceMutexName(resolved));
    TInstanceLock lock = AcquireInstanceLock(runtime, stem);
    ASSERT_EQ(lock.Role, TInstanceRole::First);
    TInstanceServer server;
    ASSERT_TRUE(server.Listen(lock.SocketPath));
    std::vector<std::vector<QByteArray>> received;
    QObject::connect(&server, &TInstanceServer::NamesReceived,
                     [&](const std::vector<QByteArray>& names) { received.push_back(names); });

    const std::vector<std::string> args = {"a.jpg",    "../b.jpg", "x|y.jpg",
                                           "n\nl.jpg", "-b.jpg",   "c\xff.jpg"};
    // Exactly this environment and no display variable; AddressSanitizer's leak check is turned
    // off for the child.
    const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + runtime, "HOME=" + Std(dir.Path()),
                                          "PATH=/usr/bin:/bin", "ASAN_OPTIONS=detect_leaks=0"};
    std::string errors;
    EXPECT_EQ(RunServed(server, program, work, args, env, &errors), 0) << errors;
    ASSERT_EQ(received.size(), 1u) << errors;
    // Relative names are made absolute against work/sub, so ../b.jpg lands in work.
    const std::vector<QByteArray> expected = {
        QByteArray::fromStdString(work + "/a.jpg"),
        QByteArray::fromStdString(Std(dir.Path("work")) + "/b.jpg"),
        QByteArray::fromStdString(work + "/x|y.jpg"),
        QByteArray::fromStdString(work + "/n\nl.jpg"),
        QByteArray::fromStdString(work + "/-b.jpg"),
        QByteArray::fromStdString(work + "/c\xff.jpg")};
    EXPECT_EQ(received[0], expected);

    // No names: the message is empty and still answered.
    EXPECT_EQ(RunServed(server, program, work, {}, env, &errors), 0) << errors;
    ASSERT_EQ(received.size(), 2u);
    EXPECT_TRUE(received[1].empty());
    ::close(lock.LockFd);
}

TEST(SingleInstance, StaleSocketIsReplaced) {
    TTestDir dir;
    const std::string path = Std(dir.Path("Tavenor-x.sock"));
    {
        // A copy that ended without removing its socket.
        const int fd = BoundSocket(path, false);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    std::string error;
    // With only a stale socket file at the path, the send fails within its 100 ms.
    EXPECT_FALSE(SendHandOver(path, {"/a"}, 100, error));
    TInstanceServer server;
    // Listen takes the path over despite the leftover file, and the new socket grants no access to
    // group or others.
    ASSERT_TRUE(server.Listen(path));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
    std::vector<QByteArray> got;
    QObject::connect(&server, &TInstanceServer::NamesReceived,
                     [&](const std::vector<QByteArray>& names) { got = names; });
    const int fd = ConnectTo(path);
    ASSERT_GE(fd, 0);
    const std::string frame = EncodeHandOver({"/p/q.jpg"});
    ASSERT_EQ(::write(fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    // The whole frame was written before this single ProcessPending, and the one-byte answer is
    // read after it.
    server.ProcessPending();
    char ack = 0;
    EXPECT_EQ(::read(fd, &ack, 1), 1);
    ::close(fd);
    EXPECT_EQ(got, std::vector<QByteArray>{"/p/q.jpg"});
}

TEST(SingleInstance, HostileFramesAreDropped) {
    TTestDir dir;
    const std::string path = Std(dir.Path("s.sock"));
    TInstanceServer server;
    ASSERT_TRUE(server.Listen(path));
    int received = 0;
    QObject::connect(&server, &TInstanceServer::NamesReceived, [&] { ++received; });
    // Three malformed frames, each on its own connection.
    for (const std::string& bytes :
         {std::string("XXXX\0\0\0\0", 8), std::string("TVH1\xff\xff\xff\xff", 8),
          std::string("TVH1\1\0\0\0\xff\xff\0\0", 12)}) {
        const int fd = ConnectTo(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        server.ProcessPending();
        char c;
        EXPECT_EQ(::read(fd, &c, 1), 0) << "the connection is closed without an answer";
        ::close(fd);
    }
    // A sender that stops half-way is dropped when it ends.
    const int fd = ConnectTo(path);
    // The first 10 bytes of a valid frame, after which the write side is shut, so the server sees
    // the end of input mid-frame.
    const std::string half = EncodeHandOver({"/a/b"}).substr(0, 10);
    ASSERT_EQ(::write(fd, half.data(), half.size()), static_cast<ssize_t>(half.size()));
    ::shutdown(fd, SHUT_WR);
    server.ProcessPending();
    char c;
    EXPECT_EQ(::read(fd, &c, 1), 0);
    ::close(fd);
    EXPECT_EQ(received, 0);
}

TEST(SingleInstance, NoAnswerTimesOut) {
    TTestDir dir;
    const std::string path = Std(dir.Path("mute.sock"));
    // Listens but never accepts, like a copy that hangs.
    const int fd = BoundSocket(path, true);
    ASSERT_GE(fd, 0);
    std::string error;
    // connect succeeds through the listen queue, but no answer comes, so SendHandOver gives up
    // after 300 ms and fills in an error text.
    EXPECT_FALSE(SendHandOver(path, {"/a.jpg"}, 300, error));
    EXPECT_FALSE(error.empty());
    ::close(fd);
}

TEST(SingleInstance, ForeignUserIsRefused) {
    if (::getuid() != 0) {
        GTEST_SKIP() << "needs root to connect as another user";
    }
    TTestDir dir;
    const std::string folder = Std(dir.Path("open"));
    // The folder and, below, the socket are opened to everyone, so file permissions let the other
    // user connect and the refusal must come from the server.
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    ::chmod(Std(dir.Path()).c_str(), 0755);
    const std::string path = folder + "/s.sock";
    TInstanceServer server;
    ASSERT_TRUE(server.Listen(path));
    ASSERT_EQ(::chmod(path.c_str(), 0777), 0);
    int received = 0;
    QObject::connect(&server, &TInstanceServer::NamesReceived, [&] { ++received; });
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The group is dropped before the user, because after setuid the process can no longer
        // change it; exit code 3 marks a failed drop.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(3);
        }
        std::string error;
        ::_exit(SendHandOver(path, {"/etc/passwd"}, 2000, error) ? 0 : 1);
    }
    int status = 0;
    // Serves until the child ends; status is filled in by the last waitpid.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        server.ProcessPending();
        ::usleep(1000);
    }
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the foreign sender got no answer";
    EXPECT_EQ(received, 0);
}

namespace {

// The most connections the server held open at once while served by Serve.
size_t gMostOpen = 0;

// Serves the server (its event loop included) until `done` or `ms` have passed.
void Serve(TInstanceServer& server, const std::function<bool()>& done, int ms) {
    // Each round pumps the server, records its open connections, runs Qt events for up to 5 ms,
    // then sleeps briefly.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        server.ProcessPending();
        gMostOpen = std::max(gMostOpen, server.ConnectionCount());
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ::usleep(500);
    }
}

// Runs `clients` in a forked process (their sockets count against its own handles, not the
// server's), serving the server meanwhile; the process's exit status.
int WithClients(TInstanceServer& server, const std::function<int()>& clients, int ms = 20000) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(clients());
    }
    int status = -1;
    Serve(
        server, [&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, ms);
    // If the child is still running when ms runs out, it is killed and reaped, and -1 is returned.
    if (!WIFEXITED(status)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    return WEXITSTATUS(status);
}

} // namespace

TEST(SingleInstance, TheServerStaysWithinItsBounds) {
    // In a child, so the memory the server takes is measured on its own.
    TTestDir dir;
    const std::string path = Std(dir.Path("bounds.sock"));
    const TChildCost cost = RunInChild([&]() -> int {
        TInstanceServer server;
        if (!server.Listen(path)) {
            return 1;
        }
        // Names received stay queued, as behind an open box.
        std::vector<std::vector<QByteArray>> queue;
        size_t queued = 0;
        // QueuedBytes lets the server see how many bytes of names are waiting; the handler adds
        // each hand-over's HandOverCost to that count.
        server.QueuedBytes = [&] { return queued; };
        QObject::connect(&server, &TInstanceServer::NamesReceived,
                         [&](const std::vector<QByteArray>& names) {
                             queue.push_back(names);
                             queued += HandOverCost(names);
                         });
        gMostOpen = 0;

        // 1. Twenty of the largest hand-overs while none is applied: some are taken, the
        // rest refused, and what waits stays under the limit.
        const int refused = WithClients(server, [&] {
            // Names of the longest allowed length, as many as HandOverMaxBytes allows less one, so
            // each send is close to the largest a message may be.
            const std::vector<std::string> names(HandOverMaxBytes() / (kHandOverMaxNameBytes + 4) -
                                                     1,
                                                 std::string(kHandOverMaxNameBytes, 'n'));
            int failures = 0;
            for (int i = 0; i < 20; ++i) {
                std::string error;
                failures += SendHandOver(path, names, 5000, error) ? 0 : 1;
            }
            return failures;
        });
        // At least one send must be refused and at least one taken, and the waiting bytes must not
        // exceed kHandOverMaxWaitingBytes.
        if (refused <= 0 || refused >= 20 || queued > kHandOverMaxWaitingBytes) {
            return 10;
        }
        // 2. A flood of silent connections and of half-sent messages: never more than the
        // allowed connections open, and a real second start is still answered.
        queue.clear();
        queued = 0;
        const int flood = WithClients(server, [&] {
            std::vector<int> fds;
            // 400 nonblocking connections that never send; those that find no room fail and are
            // skipped.
            for (int i = 0; i < 400; ++i) {
                const int fd = ConnectTo(path, SOCK_NONBLOCK);
                if (fd >= 0) {
                    fds.push_back(fd);
                }
            }
            // Each of the 16 connections gets half of a large frame and then nothing more.
            const std::string frame =
                EncodeHandOver(std::vector<std::string>(400, std::string(4000, 'h')));
            for (int i = 0; i < 16; ++i) {
                const int fd = ConnectTo(path, SOCK_NONBLOCK);
                if (fd >= 0) {
                    (void)::send(fd, frame.data(), frame.size() / 2, MSG_NOSIGNAL);
                    fds.push_back(fd);
                }
            }
            std::string error;
            const bool answered = SendHandOver(path, {"/real/start.jpg"}, 10000, error);
            for (int fd : fds) {
                ::close(fd);
            }
            return answered ? 0 : 1;
        });
        if (flood != 0) {
            return 20;
        }
        // The last names received must be the real start, so no half-sent frame produced names.
        if (queue.empty() || queue.back() != std::vector<QByteArray>{"/real/start.jpg"}) {
            return 21;
        }
        // 3. A connection that does not finish is closed after a few seconds.
        const int silent = ConnectTo(path);
        Serve(
            server, [&] { return false; }, 200);
        if (server.ConnectionCount() != 1) {
            return 30;
        }
        Serve(
            server, [&] { return server.ConnectionCount() == 0; }, kHandOverReadTimeoutMs + 3000);
        char c;
        const bool closed = server.ConnectionCount() == 0 && ::read(silent, &c, 1) == 0;
        ::close(silent);
        // gMostOpen covers all three steps.
        return closed && gMostOpen <= kHandOverMaxConnections ? 0 : 31;
    });
    ASSERT_TRUE(cost.Finished);
    EXPECT_EQ(cost.Result, 0);
    std::printf("hand-over server under load: peak %.0f MiB over its start\n",
                double(cost.PeakBytes) / (1 << 20));
    // Without the limits the same load held over a gigabyte.
    EXPECT_LT(cost.PeakBytes, uint64_t(128) << 20);
}

TEST(SingleInstance, OutOfFileHandlesTheServerRestsAndStillAnswers) {
    TTestDir dir;
    const std::string path = Std(dir.Path("handles.sock"));
    // Runs in a child, so lowering the descriptor limit affects only the server's process.
    const TChildCost cost = RunInChild([&]() -> int {
        TInstanceServer server;
        if (!server.Listen(path)) {
            return 1;
        }
        bool received = false;
        QObject::connect(&server, &TInstanceServer::NamesReceived, [&] { received = true; });
        // One hand-over first: the sanitizers check each kind of object once, and need file
        // handles of their own to do so, which they would not find later.
        if (WithClients(server,
                        [&] {
                            std::string error;
                            return SendHandOver(path, {"/warm/up.jpg"}, 10000, error) ? 0 : 1;
                        }) != 0 ||
            !received) {
            return 4;
        }
        received = false;
        // Room for only a few connections.
        const int probe = ::dup(0);
        ::close(probe);
        rlimit old{};
        ::getrlimit(RLIMIT_NOFILE, &old);
        rlimit few = old;
        // dup returns the lowest free descriptor, so every number below probe is taken. This limit
        // leaves exactly probe, probe+1 and probe+2: three handles.
        few.rlim_cur = rlim_t(probe + 3);
        if (::setrlimit(RLIMIT_NOFILE, &few) != 0) {
            return 2;
        }
        // Processor time over the loaded run is printed, not checked, to show whether the server
        // spins while it is out of handles.
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        // The forked clients inherit the low limit, so they raise it again first.
        const int status = WithClients(server, [&] {
            ::setrlimit(RLIMIT_NOFILE, &old); // the clients are not short of handles
            std::vector<int> fds;
            // Fifty connections against a server with room for only a few.
            for (int i = 0; i < 50; ++i) {
                const int fd = ConnectTo(path, SOCK_NONBLOCK);
                if (fd >= 0) {
                    fds.push_back(fd);
                }
            }
            // Idle for a while, with the server out of handles.
            ::usleep(500000);
            std::string error;
            const bool answered = SendHandOver(path, {"/real/start.jpg"}, 10000, error);
            for (int fd : fds) {
                ::close(fd);
            }
            return answered ? 0 : 1;
        });
        rusage after{};
        ::getrusage(RUSAGE_SELF, &after);
        ::setrlimit(RLIMIT_NOFILE, &old);
        const auto seconds = [](const rusage& u) {
            return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                   double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
        };
        std::fprintf(stderr, "out of handles: %.2f s of processor time\n",
                     seconds(after) - seconds(before));
        // The real start must be answered and its names received despite the exhausted handles.
        return status == 0 && received ? 0 : 3;
    });
    ASSERT_TRUE(cost.Finished);
    EXPECT_EQ(cost.Result, 0);
}
