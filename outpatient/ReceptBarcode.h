// The prescription barcode record: 1344 bits of the printed form's cells,
// packed into 168 bytes, and the text the PDF417 symbol carries.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// The texts of the value cells (column 5) the record reads, by row.
struct ReceptCells
{
    QString c22; // issue date "DD.MM.YYYY"
    QString c30; // privilege code
    QString c32; // SNILS as printed
    QString c34; // own clinic's OGRN
    QString c36; // doctor's code
    QString c37; // drug code
    QString c39; // dose
    QString c41; // ICD-10 code
    QString c42; // quantity
    QString c44; // series
    QString c45; // number
    QString c47; // LPU code
};

struct ReceptRecord
{
    QByteArray bytes; // 168 bytes, empty when a field cannot be read
    QString error;    // the message of the first field that failed
};

// Builds the record field by field; the first number field that does not
// read stops it with that field's message.
ReceptRecord BuildReceptRecord(const ReceptCells &cells, const QVariant &havePr, const QVariant &srok);

// "p" followed by the Base64 text of the record: 225 characters.
QString ReceptBarcodeText(const QByteArray &record);
