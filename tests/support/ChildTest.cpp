/*
 * Re-runs the current test in a fresh copy of this test program, picked out by a gtest filter and
 * marked by the environment variable that IsChildTestRun checks. It then judges the child by its
 * exit status and by the pass line in its merged output.
 */
#include "tests/support/ChildTest.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

namespace {
const char* const kChildVariable = "TAVENOR_CHILD_TEST";
} // namespace

bool IsChildTestRun() {
    return !qEnvironmentVariableIsEmpty(kChildVariable);
}

bool RunCurrentTestInChild(int deadlineMs, const QList<QPair<QString, QString>>& env) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The name has the form Suite.Test and serves both as the variable's value and as the filter.
    const QString name = QStringLiteral("%1.%2").arg(QLatin1String(test->test_suite_name()),
                                                     QLatin1String(test->name()));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildVariable), name);
    // The child runs its one test whatever the parent was asked: it writes no report over the
    // parent's and takes no shard of a split run (where its one test might not fall).
    for (const char* own : {"GTEST_OUTPUT", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX",
                            "GTEST_SHARD_STATUS_FILE", "GTEST_REPEAT"}) {
        environment.remove(QString::fromLatin1(own));
    }
    for (const auto& [key, value] : env) {
        environment.insert(key, value);
    }
    QProcess child;
    child.setProcessEnvironment(environment);
    // Merged channels keep stdout and stderr in one stream, so a failure report shows both in
    // their order.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + name});
    if (!child.waitForStarted(30000)) {
        ADD_FAILURE() << "the child of " << name.toStdString() << " did not start";
        return false;
    }
    const bool ended = child.waitForFinished(deadlineMs);
    if (!ended) {
        child.kill();
        // Waits without a limit after the kill so that the process is reaped before its output is
        // read.
        child.waitForFinished(-1);
    }
    const std::string output = child.readAll().toStdString();
    // A zero exit is not enough: the pass line must say exactly one test passed, so a filter that
    // matches nothing ("0 tests") fails.
    const bool passed = ended && child.exitStatus() == QProcess::NormalExit &&
                        child.exitCode() == 0 &&
                        output.find("[  PASSED  ] 1 test") != std::string::npos;
    if (!passed) {
        ADD_FAILURE() << (ended ? "the child failed" : "the child did not end within its deadline")
                      << ":\n"
                      << output;
    }
    return passed;
}
