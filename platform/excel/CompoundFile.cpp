/*
 * Opens a compound file held in memory and extracts its streams by following chains of sector
 * numbers. open must succeed before stream is called: it reads the header, then the FAT, then the
 * directory, and last the mini FAT and mini stream, each step relying on the tables built before
 * it. stream looks a name up in the directory and lets chain collect the bytes, from file sectors
 * or from the mini stream depending on the size. Damaged input ends in a false or empty result,
 * since sector numbers and sizes are checked against the data at hand before use.
 */
#include "platform/excel/CompoundFile.h"

#include <QtEndian>
#include <vector>

namespace platform::excel {

namespace {

constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kMaxRegular = 0xFFFFFFFA;
const char kSignature[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};

// Neither reader checks bounds; the caller must make sure the bytes at the offset exist.
quint16 u16(const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 u32(const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }

} // namespace

bool CompoundFile::hasSignature(const QByteArray &head) {
  return head.size() >= 8 && memcmp(head.constData(), kSignature, 8) == 0;
}

// The header fills the place of one sector, so sector 0 starts at 512 in a file with 512-byte
// sectors and sector 3 at 2048. The sum is done in 64 bits because a large sector number would
// overflow 32. Only whole sectors are returned.
std::optional<QByteArray> CompoundFile::sectorData(quint32 sector) const {
  const qint64 at = (qint64(sector) + 1) * sectorSize_;
  if (sector > kMaxRegular || at + sectorSize_ > file_.size()) return std::nullopt;
  return file_.mid(at, sectorSize_);
}

std::optional<QByteArray> CompoundFile::chain(quint32 start, quint64 size, const QVector<quint32> &fat,
                                              bool mini) const {
  const int unit = mini ? miniSectorSize_ : sectorSize_;
  const qint64 limit = mini ? miniStream_.size() : file_.size();
  // A stream cannot be larger than what holds it, and testing this first keeps a corrupt size from
  // reserving huge amounts of memory.
  if (size > quint64(limit)) return std::nullopt;
  QByteArray out;
  out.reserve(qsizetype(size));
  quint32 s = start;
  std::vector<bool> seen(size_t(fat.size()), false);  // a sector met twice is a loop
  // Whole sectors are appended until the size is covered, then the surplus is cut: 1000 bytes take
  // two 512-byte sectors, 1024 bytes, truncated to 1000. A size of zero reads no sector and gives
  // an empty array, whatever the start is.
  while (quint64(out.size()) < size) {
    if (s >= quint32(fat.size()) || seen[s]) return std::nullopt;
    seen[s] = true;
    if (mini) {
      const qint64 at = qint64(s) * unit;
      if (at + unit > miniStream_.size()) return std::nullopt;
      out += miniStream_.mid(at, unit);
    } else {
      const auto d = sectorData(s);
      if (!d) return std::nullopt;
      out += *d;
    }
    s = fat[s];
    if (s == kEndOfChain) break;
  }
  // The chain ended before the promised size was reached; a short stream counts as damaged rather
  // than being returned in part.
  if (quint64(out.size()) < size) return std::nullopt;
  out.truncate(qsizetype(size));
  return out;
}

bool CompoundFile::open(const QByteArray &file, QString *error) {
  auto fail = [error](const QString &why) {
    if (error) *error = why;
    return false;
  };
  file_ = file;
  // The 512-byte minimum covers every header read below, the last of the 109 FAT entries ending
  // exactly at 76 + 109 * 4 = 512.
  if (file_.size() < 512 || !hasSignature(file_)) return fail(QStringLiteral("это не составной файл"));
  const int shift = u16(file_, 30);
  const int miniShift = u16(file_, 32);
  if ((shift != 9 && shift != 12) || miniShift != 6) return fail(QStringLiteral("неизвестный размер сектора"));
  sectorSize_ = 1 << shift;
  // Some writers leave the last sector short.
  if (file_.size() % sectorSize_) file_.append(sectorSize_ - file_.size() % sectorSize_, char(0));
  miniSectorSize_ = 1 << miniShift;
  const quint32 fatSectors = u32(file_, 44);
  const quint32 firstDir = u32(file_, 48);
  miniCutoff_ = u32(file_, 56);
  const quint32 firstMiniFat = u32(file_, 60);
  const quint32 miniFatSectors = u32(file_, 64);
  quint32 difat = u32(file_, 68);
  const quint32 difatSectors = u32(file_, 72);
  const qint64 totalSectors = file_.size() / sectorSize_;
  // These counts drive the loops and sizes below, so they are held to what the file can contain.
  if (fatSectors > totalSectors || difatSectors > totalSectors || miniFatSectors > totalSectors)
    return fail(QStringLiteral("повреждён заголовок"));

  // The FAT's sectors: 109 in the header, the rest in the DIFAT chain.
  QVector<quint32> fatList;
  for (int i = 0; i < 109 && quint32(fatList.size()) < fatSectors; ++i) fatList << u32(file_, 76 + i * 4);
  for (quint32 n = 0; n < difatSectors && quint32(fatList.size()) < fatSectors; ++n) {
    const auto d = sectorData(difat);
    if (!d) return fail(QStringLiteral("повреждена таблица размещения"));
    // The last entry of a DIFAT sector is the number of the next one: with 512 bytes, 127 FAT
    // sector numbers and then the link at offset 508.
    const int per = sectorSize_ / 4 - 1;
    for (int i = 0; i < per && quint32(fatList.size()) < fatSectors; ++i) fatList << u32(*d, i * 4);
    difat = u32(*d, per * 4);
  }
  fat_.clear();
  // The position in fat_ is the sector number and its value the next sector, so the FAT sectors
  // must be joined in list order. With 128 entries in each, sector 300 is entry 44 of the third.
  for (quint32 s : fatList) {
    const auto d = sectorData(s);
    if (!d) return fail(QStringLiteral("повреждена таблица размещения"));
    for (int i = 0; i < sectorSize_ / 4; ++i) fat_ << u32(*d, i * 4);
  }

  // Directory: follow its chain to the end.
  QByteArray dir;
  quint32 s = firstDir;
  // The directory's length is not known beforehand, so chain cannot be used; the step count stops
  // a looping chain instead.
  for (qint64 steps = 0; s != kEndOfChain; ++steps) {
    if (s >= quint32(fat_.size()) || steps > fat_.size()) return fail(QStringLiteral("повреждён каталог"));
    const auto d = sectorData(s);
    if (!d) return fail(QStringLiteral("повреждён каталог"));
    dir += *d;
    s = fat_[s];
  }
  entries_.clear();
  for (qsizetype at = 0; at + 128 <= dir.size(); at += 128) {
    Entry e;
    const int nameBytes = u16(dir, at + 64);
    // The stored length is in bytes and includes the terminating null: "Workbook" has 18, giving
    // 18 / 2 - 1 = 8 characters. The clamp keeps a bad length inside the 64-byte name field.
    const int chars = qBound(0, nameBytes / 2 - 1, 31);
    e.name = QString::fromUtf16(reinterpret_cast<const char16_t *>(dir.constData() + at), chars);
    e.type = quint8(dir[at + 66]);
    e.start = u32(dir, at + 116);
    // With 512-byte sectors only the low four bytes are taken, so whatever the upper four hold
    // cannot inflate the size.
    e.size = sectorSize_ == 512 ? u32(dir, at + 120) : qFromLittleEndian<quint64>(dir.constData() + at + 120);
    entries_ << e;
  }
  // The root has to be entry 0, because its start and size locate the mini stream below.
  if (entries_.isEmpty() || entries_[0].type != 5) return fail(QStringLiteral("нет корневого каталога"));

  // Small streams live in the root's mini stream, sectors of 64 bytes.
  miniFat_.clear();
  miniStream_.clear();
  // Both the mini FAT and the mini stream lie in ordinary sectors, hence the main FAT for each.
  // Without a mini FAT both stay empty, and a small stream that has any bytes will fail to read.
  if (miniFatSectors > 0) {
    const auto mf = chain(firstMiniFat, quint64(miniFatSectors) * sectorSize_, fat_, false);
    if (!mf) return fail(QStringLiteral("повреждена малая таблица размещения"));
    for (qsizetype i = 0; i + 4 <= mf->size(); i += 4) miniFat_ << u32(*mf, i);
    const auto ms = chain(entries_[0].start, entries_[0].size, fat_, false);
    if (!ms) return fail(QStringLiteral("повреждён малый поток"));
    miniStream_ = *ms;
  }
  return true;
}

std::optional<QByteArray> CompoundFile::stream(const QString &name) const {
  for (const Entry &e : entries_) {
    // The type test passes over a storage that bears the same name; the first matching stream
    // wins.
    if (e.type != 2 || e.name.compare(name, Qt::CaseInsensitive) != 0) continue;
    // The size alone decides where a stream lives, and its start number means a mini sector in one
    // case and a file sector in the other. With a cutoff of 4096, 4095 bytes are read from the
    // mini stream and 4096 from the file.
    if (e.size < miniCutoff_) return chain(e.start, e.size, miniFat_, true);
    return chain(e.start, e.size, fat_, false);
  }
  return std::nullopt;
}

} // namespace platform::excel
