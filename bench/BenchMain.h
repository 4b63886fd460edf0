#pragma once
// Shared pieces of the benchmark groups.
#include "tests/support/ChildPeak.h"

#include <QByteArray>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <string>
#include <vector>

// The first line a command prints (its version), for the group's header; "unknown" when it
// cannot run.
std::string CommandVersion(const char* command);
// Runs a command (found on PATH) and returns its wall time in seconds, or a negative value when
// it could not start or did not exit with 0.
double TimeCommand(const std::vector<QByteArray>& args);

// Names a reference and its version ("OpenSSL 3.0.19"); the group's compare lines are printed
// under a header that lists them, so a figure always says what it was measured against.
void AddReferenceVersion(const std::string& nameAndVersion);

// Records how many items one iteration processed (files, records, frames...) beside the count the
// fixture holds. A benchmark whose count differs is marked failed (false); a line whose sides did
// not both record a matching count prints no ratio.
bool RecordItems(benchmark::State& state, int64_t processed, int64_t expected);

// Every group runs with the box-free Ui (bench/NoBoxUi.h), installed once by the shared main, so
// no box or dialog ever waits for a person. A benchmark that expects boxes (a batch's summary)
// takes their texts here; a box still untaken when the benchmark ends marks its run failed with
// that box's text.
QStringList TakeBoxes();
