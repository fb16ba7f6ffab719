// The attached-population file (OPLIST) of one insurer: the selection of its
// patients by attachment period, by the last refresh of the register, by
// district or by the card's entry date; one OP record per attachment (own
// clinic, gynaecological), with the district doctor's SNILS.
#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

#include <functional>

class TDatamod;

namespace periodreports {

class PeriodRunState;

// What the period dialog gives the file.
struct AttachedSelection
{
    QString insurer;   // EditSMO, digits
    QDate start;       // DateEhStart
    QDate finish;      // DateEhFinish
    QString district;  // edSchet ("Участок"), digits or empty
    QDate cardDate;    // dteSchet ("Дата карты"), null when none
};

enum class AttachedOutcome {
    Empty,    // "Прикрепленного населения нет!"…, no file
    Written,  // saved, "Завершение процедуры!" shown
    Failed,   // an error: the file saved with the records so far, the error shown
};

// The selection's statement with its bound values, by the dialog's rules
// (a later rule replaces an earlier one).
struct AttachedQuery
{
    QString sql;
    QVariantMap params;
};
AttachedQuery AttachedSelectionQuery(const AttachedSelection &selection, const QVariant &lastUpdateDate);

// Selects, writes and saves the file `fileStem` + ".xml" into `folder`;
// `fileStem` (the dispatcher's name) becomes the name with ".xml" once the
// file is saved. `progress` gets the position and the maximum.
AttachedOutcome WriteAttachedRegistry(TDatamod &dm, PeriodRunState &run, const AttachedSelection &selection,
                                      const QString &folder, QString &fileStem,
                                      const std::function<void(int, int)> &progress = {});

} // namespace periodreports
