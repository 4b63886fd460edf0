// Image Bin list files come from anywhere. Parsing any bytes must be safe; every record must name
// one file by an absolute folder and a plain name; a parsed list saved and parsed again must give
// the same records and the same bytes; and sorting what was loaded must hold for hostile values.
#include "app/BinListFile.h"
#include "app/BinSort.h"

#include <cstdint>
#include <cstdlib>

namespace {

bool SameRecord(const TFileRecord& a, const TFileRecord& b) {
    return a.Name == b.Name && a.Folder == b.Folder && a.Size == b.Size && a.Date == b.Date &&
           a.Width == b.Width && a.Height == b.Height && a.Colors == b.Colors && a.Type == b.Type &&
           a.CRC == b.CRC && a.DetailsPending == b.DetailsPending && a.CRCPending == b.CRCPending;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TBinListContent first = ParseBinList(bytes, QStringLiteral("/lists"));
    for (const auto& r : first.Records) {
        if (r->Name.isEmpty() || r->Name.contains(QLatin1Char('/')) || r->Name.contains(QChar(0)) ||
            r->Name == QLatin1String(".") || r->Name == QLatin1String("..") ||
            !r->Folder.startsWith(QLatin1Char('/')) || !r->Folder.endsWith(QLatin1Char('/')) ||
            r->Date.size() > 20 || r->Type.size() > 4) {
            std::abort();
        }
    }
    if (first.Status != TBinListStatus::Ok) {
        if (!first.Records.empty()) {
            std::abort();
        }
        return 0;
    }
    const QByteArray saved = BinListFileBytes(first.Records);
    const TBinListContent second = ParseBinList(saved, QStringLiteral("/elsewhere"));
    if (second.Status != TBinListStatus::Ok || second.Skipped != 0 ||
        second.Records.size() != first.Records.size()) {
        std::abort();
    }
    for (size_t i = 0; i < first.Records.size(); ++i) {
        if (!SameRecord(*first.Records[i], *second.Records[i])) {
            std::abort();
        }
    }
    if (BinListFileBytes(second.Records) != saved) {
        std::abort();
    }
    const int modes[] = {kBinSortName, -kBinSortExtension, kBinSortWidth,
                         -kBinSortCRC, kBinSortDate,       kBinSortDir};
    for (int mode : modes) {
        SortBinRecords(first.Records, mode, true);
    }
    return 0;
}
