#pragma once
// The version server's reply: lines of "name=value". What the version dialog shows for a reply
// body, and for a request that failed. No widgets and no network, so the parser can be fuzzed.
#include <QByteArray>
#include <QString>

// The path and query key of the version request.
inline constexpr char kVersionPath[] = "/version.php";
inline constexpr char kVersionQueryKey[] = "program";
inline constexpr char kVersionProgram[] = "Tavenor";
// A reply larger than this is a failure: a version line is a few bytes.
inline constexpr qsizetype kMaxVersionReplyBytes = 64 * 1024;
// The longest text the dialog shows from the network.
inline constexpr qsizetype kMaxVersionLabelChars = 200;

// The message for a reply body (UTF-8, a leading byte-order mark dropped, lines ended by CR LF,
// LF or CR). Names compare without regard to case and the first matching line counts; the
// result's value compares exactly: "Ok" gives the "Version" value, "Error" the "Error" value
// (empty when the line is missing), anything else "Error retrieving version info".
QString VersionReplyMessage(const QByteArray& body);
// The message of a failed request: "Error accessing " and the host.
QString VersionFailureMessage(const QString& host);
// A text from the network as a label shows it: its printable characters only (no control or
// format characters, no line or paragraph separators), at most 200, cut with an ellipsis.
QString VersionLabelText(const QString& text);
