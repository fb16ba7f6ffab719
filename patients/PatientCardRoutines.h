// What the patient card asks of the database, without widgets: the
// registration address its save composes when the box is blank, the
// uniqueness of the medical card number and the patient code, and the new
// house its houses check adds. The main window (TfmMainCardEdit.cpp,
// TfmMainCardChecks.cpp) reads its boxes into these and shows the messages.
#pragma once

#include <QString>

class TDatamod;
namespace platform::db { class ClientDataSet; }

class PatientCardRoutines
{
public:
    explicit PatientCardRoutines(TDatamod &dm) : m_dm(dm) {}

    // "Барнаул, Ленина, 5, кор. \"А\", кв.10". The names come from the
    // reference books by the row's codes (the fund's KLADR locality and
    // street for a territory 1-100, the clinic's own books otherwise). Empty
    // when the row has no locality or when a code's name cannot be read: a
    // fragment of an address is never composed. A house or flat of 0 counts
    // as none.
    QString ComposeFullAddress(const platform::db::ClientDataSet &patient);

    // Whether a patient other than `patientId` has the medical card number
    // or the patient code; a new patient without an id compares with 0.
    // Throws platform::db::Error when the database cannot be asked.
    bool IsMedCardTaken(const QString &number, int patientId);
    bool IsPatientCodeTaken(const QString &code, int patientId);

    // Writes a new HOUSES row at once (a key from spIDHouses, the building
    // upper-cased, district 0 as NULL) and adds it to `houses` without a
    // change log. False after the "Ошибка при добавлении дома в таблицу
    // домов" box.
    bool AddHouse(platform::db::ClientDataSet &houses, int street, int house, const QString &building,
                  int district);

private:
    TDatamod &m_dm;
};
