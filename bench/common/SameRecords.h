// Whether a registry's DBF and its peer's carry the same values: what each
// registry bench checks before it times them.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace bench {

// The records of two files of one layout, compared field by field (the
// record number aside, the records in any order); prints the first
// difference. Whether they carry the same values.
inline bool sameRecords(const QString &oursPath, const QString &peerPath)
{
    // Name, offset and length travel together, so comparing two `fields` lists checks names,
    // order, positions and widths at once.
    struct File {
        QByteArray bytes;
        int header = 0, length = 0, count = 0;
        QList<std::pair<QByteArray, std::pair<int, int>>> fields;  // name, offset and length
    };
    auto load = [](const QString &path) {
        File f;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(path));
        f.bytes = file.readAll();
        const auto u16 = [&](int at) { return quint8(f.bytes[at]) | quint8(f.bytes[at + 1]) << 8; };
        // Low byte first: bytes 0x10, 0x27, 0x00 give 10000 records.
        f.count = int(quint8(f.bytes[4]) | quint8(f.bytes[5]) << 8 | quint8(f.bytes[6]) << 16);
        f.header = u16(8);
        f.length = u16(10);
        // Byte 0 of a DBF record is its deletion flag, so the first field starts at 1; fields of 8
        // and 3 bytes get offsets 1 and 9.
        int offset = 1;
        // Field descriptors are 32 bytes each, after a 32-byte file header, and a carriage return
        // ends them; the bound on `header` stops the walk if none is found.
        for (int d = 32; d + 32 <= f.header && f.bytes[d] != '\r'; d += 32) {
            const int length = quint8(f.bytes[d + 16]);
            f.fields.append({QByteArray(f.bytes.constData() + d, int(qstrnlen(f.bytes.constData() + d, 11))),
                             {offset, length}});
            offset += length;
        }
        return f;
    };
    const File ours = load(oursPath), peer = load(peerPath);
    // Past this check, offsets from `ours.fields` are valid for cutting the peer's records too.
    if (ours.fields != peer.fields || ours.length != peer.length) {
        std::printf("COMPARE the files' layouts differ\n");
        return false;
    }
    // Equal counts let the loop below index `b` by positions in `a`.
    if (ours.count != peer.count) {
        std::printf("COMPARE ours has %d records, the peer %d\n", ours.count, peer.count);
        return false;
    }
    int number = -1;
    for (const auto &[name, place] : ours.fields)
        if (name == "N_ZAP")
            number = place.first;
    auto records = [&](const File &f) {
        std::vector<QByteArray> r;
        for (int i = 0; i < f.count; ++i) {
            QByteArray rec = f.bytes.mid(f.header + i * f.length, f.length);
            // Blanked before the sort, or the numbering would decide the order; the replacement is
            // as long as what it replaces, so later offsets hold.
            if (number > 0)
                rec.replace(number, 8, QByteArray(8, ' '));
            r.push_back(rec);
        }
        // Sorting whole records pairs equal ones whatever their file order, and duplicates must
        // occur equally often on both sides.
        std::sort(r.begin(), r.end());
        return r;
    };
    const std::vector<QByteArray> a = records(ours), b = records(peer);
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i])
            continue;
        // A record found on one side only shifts the pairing, so the two shown may be unrelated
        // neighbours in sorted order.
        std::printf("COMPARE record %zu (in sorted order) differs:\n", i);
        for (const auto &[name, place] : ours.fields) {
            const QByteArray x = a[i].mid(place.first, place.second), y = b[i].mid(place.first, place.second);
            if (x != y)
                std::printf("  %-10s ours [%s] peer [%s]\n", name.constData(), x.constData(), y.constData());
        }
        return false;
    }
    int filled = 0;
    // A field counts once, at its first non-blank record; N_ZAP was blanked above, so it counts by
    // name. With no records, nothing counts as filled.
    for (const auto &[name, place] : ours.fields)
        for (const QByteArray &rec : a)
            if (rec.mid(place.first, place.second).trimmed().size() > 0 || name == "N_ZAP") {
                ++filled;
                break;
            }
    std::printf("COMPARE %d records, the same values in every field (%d of %lld fields filled)\n", ours.count,
                filled, static_cast<long long>(ours.fields.size()));
    return true;
}

} // namespace bench
