#pragma once
// Runs one test in a child process of its own test program with a deadline: a test whose library
// may block for ever (a backend that stalls) fails alone instead of holding up the whole run, and
// what one case leaves behind in a library's state cannot reach the next.
#include <QList>
#include <QPair>
#include <QString>

// Whether this process is such a child: the test runs its body then.
bool IsChildTestRun();

// Runs the current test again, alone, in a child process of this program with `env` added to its
// environment, and kills the child when it has not ended within `deadlineMs`. Adds a failure to
// the current test, with the child's output, unless the child passed; returns whether it did.
bool RunCurrentTestInChild(int deadlineMs, const QList<QPair<QString, QString>>& env = {});
