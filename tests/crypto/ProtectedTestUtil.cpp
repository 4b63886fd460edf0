/*
 * Helpers shared by the protected-file tests: conversions between TSecretBytes and QByteArray,
 * stream reads that cross-check a whole read against a streamed read, header rewriting, and
 * rerunning a test in a child process with a memory cap. The ReadStream overloads chain together:
 * a bare password becomes a TFixedPasswordSource, that goes through ReadBothWays, and the whole
 * read there goes back through the TPasswordSource overload. DecryptedHeader and EditHeader both
 * rely on Crypt, which applies the file's own salt and header nonce, so the same call both
 * decrypts and encrypts.
 */
#include "tests/crypto/ProtectedTestUtil.h"

#include "crypto/AESCTR.h"
#include "crypto/PasswordKey.h"
#include "crypto/ProtectedFile.h"
#include "crypto/StreamSink.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <stdexcept>

// A non-empty TAVENOR_SMALL_ALLOCATIONS marks the child run. Otherwise this starts the same
// executable, filtered to the current test only. The sanitizer is told to return null on
// allocations over 64 MB, with leak checks off. The function returns false so the parent skips the
// large requests.
bool InSmallAllocationChild() {
    if (!qEnvironmentVariableIsEmpty("TAVENOR_SMALL_ALLOCATIONS")) {
        return true;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TAVENOR_SMALL_ALLOCATIONS", "1");
    env.insert("ASAN_OPTIONS",
               "allocator_may_return_null=1:max_allocation_size_mb=64:detect_leaks=0");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2")
                     .arg(QLatin1String(test->test_suite_name()), QLatin1String(test->name()))});
    // Waits at most 120000 ms, that is two minutes, for the child to finish.
    EXPECT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // Exit code 0 alone would also pass if the filter matched no test, so the output must report
    // exactly one passed test.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    return false;
}

TSecretBytes Secret(const QByteArray& bytes) {
    return TSecretBytes(bytes.constData(), size_t(bytes.size()));
}

QByteArray PlainCopy(const TSecretBytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

TReadResult ReadStream(const QString& path, int index, TPasswordSource& passwords) {
    TReadResult r;
    TSecretBytes data;
    r.Ok = ReadProtectedStream(path, index, data, r.Error, passwords);
    // Data is copied even when the read fails, so callers can see what a failed read left behind.
    r.Data = PlainCopy(data);
    return r;
}

namespace {

// Collects what a sink hears: the announced length, every piece, and whether the order held.
class TCollectingSink : public TStreamSink {
public:
    // Begins counts Begin calls. PieceBeforeBegin latches true if any Put arrives while Begins is
    // still 0.
    int Begins = 0;
    uint64_t Announced = 0;
    QByteArray Data;
    size_t Pieces = 0;
    bool PieceBeforeBegin = false;

    bool Begin(uint64_t length) override {
        Data.reserve(qsizetype(length)); // as the program's buffer does: no memory, no Begin
        ++Begins;
        Announced = length;
        return true;
    }
    bool Put(const uint8_t* data, size_t size) override {
        PieceBeforeBegin |= Begins == 0;
        ++Pieces;
        Data.append(reinterpret_cast<const char*>(data), qsizetype(size));
        return true;
    }
};

// Only KnownList and Typed are copied. Remembered, Captions and WrongBoxes therefore start empty,
// and the checks below compare them with just the tail the whole read added.
TFixedPasswordSource FreshCopy(const TFixedPasswordSource& source) {
    TFixedPasswordSource copy;
    copy.KnownList = source.KnownList;
    copy.Typed = source.Typed;
    return copy;
}

} // namespace

TReadResult ReadBothWays(const QString& path, int index, TFixedPasswordSource& passwords,
                         const std::function<TReadResult(TFixedPasswordSource&)>& wholeRead) {
    // The copy is taken before wholeRead runs, so the streamed read starts from the same lists the
    // whole read saw.
    TFixedPasswordSource streamed = FreshCopy(passwords);
    const size_t remembered = passwords.Remembered.size();
    const size_t captions = passwords.Captions.size();
    const int wrongBoxes = passwords.WrongBoxes;
    const TReadResult whole = wholeRead(passwords);

    TCollectingSink sink;
    QString error;
    // The streamed read has its own error string, so both messages can be compared.
    const bool ok = ReadProtectedStream(path, index, sink, error, streamed);
    EXPECT_EQ(ok, whole.Ok) << "streamed read of " << index;
    EXPECT_EQ(error, whole.Error) << "streamed read of " << index;
    EXPECT_FALSE(sink.PieceBeforeBegin);
    if (ok) {
        EXPECT_EQ(sink.Begins, 1);
        EXPECT_EQ(sink.Announced, uint64_t(sink.Data.size()));
        EXPECT_EQ(sink.Data, whole.Data) << "streamed read of " << index;
    } else {
        EXPECT_EQ(sink.Begins, 0) << "a failed read is found out before anything is decrypted";
    }
    // The prompts and what was remembered: what this read added to the caller's lists.
    EXPECT_EQ(streamed.Captions,
              std::vector<QString>(passwords.Captions.begin() + qsizetype(captions),
                                   passwords.Captions.end()));
    // Example: the caller had 2 wrong-password boxes and the whole read showed 1 more, so the
    // total is 3. The streamed read must then show 3 - 2 = 1.
    EXPECT_EQ(streamed.WrongBoxes, passwords.WrongBoxes - wrongBoxes);
    EXPECT_EQ(streamed.Remembered,
              std::vector<QByteArray>(passwords.Remembered.begin() + qsizetype(remembered),
                                      passwords.Remembered.end()));
    return whole;
}

TReadResult ReadStream(const QString& path, int index, TFixedPasswordSource& passwords) {
    return ReadBothWays(path, index, passwords, [&](TFixedPasswordSource& pw) {
        // The cast selects the TPasswordSource overload. Without it the call would resolve to the
        // fixed-source overload again and recurse.
        return ReadStream(path, index, static_cast<TPasswordSource&>(pw));
    });
}

// The password is the only known entry, and nothing is typed.
TReadResult ReadStream(const QString& path, int index, const QByteArray& password) {
    TFixedPasswordSource pw;
    pw.KnownList = {password};
    return ReadStream(path, index, pw);
}

namespace {
// Parses the prefix at the start of the file and derives the key from the password and the prefix
// salt. It then XORs the header with the AES-CTR keystream from the header nonce. The XOR is its
// own inverse, so one call serves both directions.
QByteArray Crypt(const QByteArray& file, const QByteArray& password, QByteArray header) {
    const TProtectedPrefix prefix =
        TProtectedPrefix::Parse(reinterpret_cast<const uint8_t*>(file.constData()));
    TAesKey key;
    DerivePasswordKey(Secret(password), prefix.Salt.data(), prefix.Salt.size(), key);
    AesCtrInit(key.Bytes, prefix.HeaderNonce.data());
    AesCtrXor(header.data(), size_t(header.size()));
    return header;
}

// Throws instead of returning empty bytes; gtest reports the exception as a failure of the running
// test.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read test file");
    }
    return f.readAll();
}
} // namespace

TProtectedHeader DecryptedHeader(const QString& path, const QByteArray& password) {
    const QByteArray file = ReadAll(path);
    // The encrypted header occupies file offsets 28 through 145, which is 118 bytes.
    const QByteArray plain = Crypt(file, password, file.mid(28, 118));
    return TProtectedHeader::Parse(reinterpret_cast<const uint8_t*>(plain.constData()));
}

void EditHeader(const QString& path, const QByteArray& password,
                const std::function<void(TProtectedHeader&)>& edit) {
    QByteArray file = ReadAll(path);
    // Re-encrypting with the same salt and nonce means a reader will decrypt the edited header.
    // All bytes outside offsets 28 to 145 stay as they were.
    TProtectedHeader h = DecryptedHeader(path, password);
    edit(h);
    QByteArray plain(118, '\0');
    h.Serialize(reinterpret_cast<uint8_t*>(plain.data()));
    file.replace(28, 118, Crypt(file, password, plain));
    QFile f(path);
    // A short write counts as a failure, just like a failed open.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(file) != file.size()) {
        throw std::runtime_error("cannot write test file");
    }
}
