#include "slideshow/SlideshowBuilder.h"

#include "crypto/AESCTR.h"
#include "crypto/PRNG.h"
#include "crypto/PasswordKey.h"
#include "imagepack/ImageRead.h"
#include "imagepack/JpegCodec.h"
#include "platform/FileIo.h"
#include "platform/MemoryBudget.h"
#include "platform/OrderedWork.h"
#include "platform/SoundPath.h"
#include "slideshow/ElfImageEnd.h"

#include <QFile>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr size_t kCopyPiece = 8192;

// Executable for whoever may read it: the umask decides for a new file, an existing target's
// readers keep their access and gain execution.
mode_t ExecutableMode(const QString& target) {
    struct stat st {};
    if (::stat(QFile::encodeName(target).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        const mode_t mode = st.st_mode & 07777;
        return mode | ((mode & 0444) >> 2);
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0777 & ~mask;
}

// A slide read and encoded as the show's JPEG; an empty Jpeg when the image cannot be loaded.
struct TEncodedSlide {
    QByteArray Jpeg;
    int Width = 0;
    int Height = 0;
};

// Decoding and encoding are the build's whole cost: the coming slides are prepared on the cores
// while the current one is enciphered and written, as many at once as this much memory for their
// pictures allows (one is always prepared, however large). Every random draw and every write
// stays on the caller's thread, in slide order.
constexpr uint64_t kSlidesInFlightBytes = uint64_t(1) << 30;

TEncodedSlide EncodeSlide(const QString& path, QRgb background);

} // namespace

class TSlideshowBuilder::TImpl {
public:
    explicit TImpl(TSlideshowBuild& build) : b_(build) {}
    bool Open();
    TBuildResult Build();
    QString Error() const { return error_; }

private:
    bool Fail(const QString& text) {
        error_ = text;
        return false;
    }
    bool WriteFailed() { return Fail(QStringLiteral("Error writing to ") + b_.OutputPath); }
    bool CopyStub(TInputFile& stub);
    bool AppendBlob(QByteArray& blob, std::array<uint8_t, 16>& nonce, int32_t& length,
                    int32_t& offset);
    bool AddSlide(int k, const QString& path, TEncodedSlide&& slide, TSlideRecord& record);
    TBuildResult AddSlidesAndCommit();

    TSlideshowBuild& b_;
    QString error_;
    std::unique_ptr<TSafeFileWriter> out_;
    TAesKey key_;
    uint64_t payloadStart_ = 0;
    std::vector<TSlideRecord> records_;
    std::vector<uint8_t> bytes_; // the header and the records, as written at the payload start
};

bool TSlideshowBuilder::TImpl::CopyStub(TInputFile& stub) {
    std::vector<uint8_t> piece(kCopyPiece);
    for (uint64_t pos = 0; pos < stub.Size();) {
        const size_t n = size_t(std::min<uint64_t>(kCopyPiece, stub.Size() - pos));
        if (!stub.ReadAt(pos, piece.data(), n)) {
            return Fail(QStringLiteral("Error reading ") + b_.StubPath);
        }
        if (!out_->Write(piece.data(), n)) {
            return WriteFailed();
        }
        pos += n;
    }
    return true;
}

// Enciphers a blob under a nonce of its own (drawn just before) when the show is encrypted, and
// writes it at the current end, refusing to pass the size a 32-bit offset can reach.
bool TSlideshowBuilder::TImpl::AppendBlob(QByteArray& blob, std::array<uint8_t, 16>& nonce,
                                          int32_t& length, int32_t& offset) {
    const uint64_t pos = out_->Position();
    if (pos > b_.MaxProgramSize || uint64_t(blob.size()) > b_.MaxProgramSize - pos) {
        return WriteFailed();
    }
    if (b_.Header.Encrypted) {
        PrngRandomBytes(nonce.data(), nonce.size());
        const TAesCtrScope cipherScope; // no keystream outlives the blob
        AesCtrInit(key_.Bytes, nonce.data());
        AesCtrXor(blob.data(), size_t(blob.size()));
    }
    length = int32_t(blob.size());
    offset = int32_t(pos);
    return out_->Write(blob.constData(), size_t(blob.size())) || WriteFailed();
}

namespace {

TEncodedSlide EncodeSlide(const QString& path, QRgb background) {
    TEncodedSlide slide;
    QImage image;
    TImageInfo info;
    TImageError error = TImageError::None;
    if (!ReadImageFile(path, TReadOptions(), image, info, error)) {
        return slide;
    }
    slide.Width = image.width();
    slide.Height = image.height();
    TJpegWriteOptions options;
    options.Quality = 80;
    options.OptimizeCoding = true;
    options.Background = background;
    slide.Jpeg = EncodeJpeg(image, options);
    return slide;
}

} // namespace

bool TSlideshowBuilder::TImpl::AddSlide(int k, const QString& path, TEncodedSlide&& slide,
                                        TSlideRecord& record) {
    if (slide.Jpeg.isEmpty()) {
        return Fail(QStringLiteral("Error loading ") + path);
    }
    const int w = slide.Width, h = slide.Height;
    QByteArray blob = std::move(slide.Jpeg);
    if (!AppendBlob(blob, record.ImageNonce, record.ImageLength, record.ImageOffset)) {
        return false;
    }
    const QString soundPath = b_.WithSounds ? SoundPathFor(path) : QString();
    if (!soundPath.isEmpty()) {
        if (!ReadWholeFile(soundPath, blob, b_.MaxProgramSize)) {
            return Fail(QStringLiteral("Error opening ") + soundPath);
        }
        // An empty file is no sound.
        if (!blob.isEmpty() &&
            !AppendBlob(blob, record.SoundNonce, record.SoundLength, record.SoundOffset)) {
            return false;
        }
    }
    TSlideshowHeader& header = b_.Header;
    if (b_.WindowSize == swFitFirst && k == 0) {
        header.Width = w;
        header.Height = h;
    } else if (b_.WindowSize == swFitLargest &&
               int64_t(w) * h > int64_t(header.Width) * header.Height) {
        header.Width = w;
        header.Height = h;
    }
    return true;
}

bool TSlideshowBuilder::TImpl::Open() {
    TSlideshowHeader& header = b_.Header;
    header.Magic = {{'T', 'V', 'R', 'O'}};
    header.Reserved = 0;
    header.Count = int32_t(b_.Sources.size());
    if (b_.WindowSize == swFitFirst || b_.WindowSize == swFitLargest ||
        b_.WindowSize == swFullScreen) {
        header.Width = 0;
        header.Height = 0;
    }
    header.Salt.fill(0);
    header.Check = 0;
    if (header.Encrypted) {
        header.Encrypted = 1;
        PrngRandomBytes(header.Salt.data(), header.Salt.size());
        DerivePasswordKey(b_.Password, header.Salt.data(), header.Salt.size(), key_);
        header.Check = KeyCheckValue(key_);
    }

    // The stub must be a bare player: a show already appended (or a damaged file) would put the
    // header where the player does not look.
    TInputFile stub;
    if (!stub.Open(b_.StubPath)) {
        return Fail(QStringLiteral("Error opening stub file ") + b_.StubPath);
    }
    {
        TFileSource stubSource;
        if (!stubSource.Open(b_.StubPath) || ElfImageEnd(stubSource) != stub.Size()) {
            return Fail(QStringLiteral("Error opening stub file ") + b_.StubPath);
        }
    }
    // Never write over the stub or a slide being read.
    bool refused = IsSameFile(b_.OutputPath, b_.StubPath);
    for (const QString& source : b_.Sources) {
        refused = refused || IsSameFile(b_.OutputPath, source);
    }
    out_ = std::make_unique<TSafeFileWriter>(b_.OutputPath);
    if (refused || header.Count <= 0 || !out_->Open()) {
        out_.reset();
        return Fail(QStringLiteral("Error creating ") + b_.OutputPath);
    }
    if (!CopyStub(stub)) {
        out_.reset();
        return false;
    }
    stub.Close();
    payloadStart_ = out_->Position();
    records_.assign(size_t(header.Count), TSlideRecord());
    bytes_.assign(TSlideshowHeader::kSize + records_.size() * TSlideRecord::kSize, 0);
    header.Serialize(bytes_.data());
    if (!out_->Write(bytes_.data(), bytes_.size())) {
        out_.reset();
        return WriteFailed();
    }
    return true;
}

TBuildResult TSlideshowBuilder::TImpl::Build() {
    if (!out_) {
        return TBuildResult::Failed;
    }
    const TBuildResult result = AddSlidesAndCommit();
    // An output that was not committed goes with its writer, leaving nothing behind.
    out_.reset();
    return result;
}

TBuildResult TSlideshowBuilder::TImpl::AddSlidesAndCommit() {
    TSlideshowHeader& header = b_.Header;
    const QRgb background = ColorFromTColor(header.Color).rgb();
    TMemoryBudget budget(kSlidesInFlightBytes);
    // Stopped and waited for on return, before the budget goes.
    TOrderedWork<TEncodedSlide> work(header.Count, [&](int index) {
        const QString& path = b_.Sources.at(index);
        // The decoded pixels, and the copy the encoder reads.
        const std::shared_ptr<void> share = budget.Reserve(2 * DecodedImageBytes(path));
        return EncodeSlide(path, background);
    });
    for (int k = 0; k < header.Count; ++k) {
        const QString& path = b_.Sources.at(k);
        if (b_.NextSlide && !b_.NextSlide(path)) {
            return TBuildResult::Cancelled;
        }
        std::optional<TEncodedSlide> slide = work.Next();
        if (!slide) {
            Fail(QStringLiteral("Error loading ") + path);
            return TBuildResult::Failed;
        }
        if (!AddSlide(k, path, std::move(*slide), records_[size_t(k)])) {
            return TBuildResult::Failed;
        }
    }
    header.Serialize(bytes_.data());
    for (size_t i = 0; i < records_.size(); ++i) {
        records_[i].Serialize(bytes_.data() + TSlideshowHeader::kSize + i * TSlideRecord::kSize);
    }
    if (!out_->WriteAt(payloadStart_, bytes_.data(), bytes_.size())) {
        WriteFailed();
        return TBuildResult::Failed;
    }
    // The program takes its name complete and executable in one step, and a copy that is playing
    // keeps its own file.
    out_->SetMode(ExecutableMode(b_.OutputPath));
    if (!out_->Commit()) {
        WriteFailed();
        return TBuildResult::Failed;
    }
    return TBuildResult::Built;
}

TSlideshowBuilder::TSlideshowBuilder(TSlideshowBuild& build)
    : impl_(std::make_unique<TImpl>(build)) {}

TSlideshowBuilder::~TSlideshowBuilder() = default;

bool TSlideshowBuilder::Open(QString& error) {
    error.clear();
    const bool ok = impl_->Open();
    error = impl_->Error();
    return ok;
}

TBuildResult TSlideshowBuilder::Build(QString& error) {
    error.clear();
    const TBuildResult result = impl_->Build();
    error = impl_->Error();
    return result;
}

TBuildResult BuildSlideshowProgram(TSlideshowBuild& build, QString& error) {
    TSlideshowBuilder builder(build);
    if (!builder.Open(error)) {
        return TBuildResult::Failed;
    }
    return builder.Build(error);
}
