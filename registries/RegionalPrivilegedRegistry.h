// The monthly registry of regional privileged persons: a person file ("P",
// one record per person) and a privilege file ("L", one record per
// privilege) in the program folder, built from three selections of the main
// database, and their archive. Windowless; its boxes go through the
// caller's showBox, and "today" is given by the caller.
#pragma once

#include "platform/ui/MessageTypes.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class TDatamod;
namespace platform::dbf { class DbfCreator; class DbfTable; }

namespace platform::text {
class WholeFile;
}

namespace registries {

// The field lines of the person and the privilege file, in file order.
QStringList RegionalPersonLayout();
QStringList RegionalPrivilegeLayout();

// Letter ("P" or "L") + clinic code of at least four digits + "01" + month
// and year of `today` + ".DBF".
QString RegionalRegistryFileName(QChar letter, int clinic, const QDate &today);

// The file of that name in `folder`, for the clinic CurrentLpuCode.
QString RegionalRegistryPath(const QString &folder, QChar letter, const QDate &today);

// BitBtn1Click's packing: both files of `today`'s month into `archive` at
// level 9. The box to show: "Копирование архива завершено!", or the error.
platform::ui::Message PackRegionalRegistry(const QString &folder, const QDate &today, const QString &archive);

// The person's SS: the SNILS as NNN-NNN-NNN NN, or — when its first three
// characters are no number — a substitute made of the clinic code and the
// patient key; `isSnils` tells which.
struct RegionalSs
{
    QString ss;
    bool isSnils = false;
};
RegionalSs RegionalPersonSs(const QString &snils, int clinic, qint64 idp);

// The first birthday counted as "three years ago" on `today` and the end of
// a child's privilege: same day and month, the year moved; 29 February
// falls on the 28th.
QDate RegionalThreeYearsBefore(const QDate &today);
QDate RegionalThirdBirthday(const QDate &birthday);

// One patient's columns as the selections give them.
struct RegionalPerson
{
    qint64 idp = 0;
    QString lastName, firstName, middleName;
    QDate birthday;
    QString snils, gender, policySeries, policyNumber, fullAddress, korpus;
    QVariant regionKod, nasPunktKod, streetKod;
    qint64 house = 0, flat = 0;
    QVariant privilegeKod, militaryKod;
};

// ADRES: FULL_ADDRESS when it is not blank, else composed from the codes
// over the data module's regions, settlements and streets. `written` is
// false when the street, house, building or flat part failed.
QString RegionalAddress(TDatamod &dm, const RegionalPerson &person, bool *written);

class RegionalPrivilegedRegistry
{
public:
    RegionalPrivilegedRegistry(TDatamod &dm, const QString &folder, const QDate &today);
    ~RegionalPrivilegedRegistry();

    // "Включая детей до 3 лет": the children's and the own-privilege selections.
    bool IncludeChildren = false;
    // Position and maximum of the run's progress bar (0, 0 at the end).
    std::function<void(int position, int maximum)> Progress;
    // The window's: shows the run's boxes as they come (without: the log).
    platform::ui::ShowBox ShowBox;

    QString PersonPath() const;
    QString PrivilegePath() const;

    // bnExecuteClick: deletes and creates both files through the creator,
    // then writes the three selections. False when an old file could not be
    // deleted or a new one created (the box said so). A run that wrote no
    // person says so; a failing selection removes both files and throws,
    // FailureNote saying what became of them for the caller's one box.
    bool Build(platform::dbf::DbfCreator &hCreateDBF);
    QString FailureNote() const { return m_failureNote; }

    int PersonCount() const { return m_persons; }
    int PrivilegeCount() const { return m_privileges; }

private:
    QString m_failureNote;
    // What cdsExist keeps of a person given a P record in this run.
    struct Existing
    {
        int lgota = 0;
        QString ss;
        QDate dbEdv, deEdv;
    };
    enum class Outcome { Written, Failed, NoClinic };

    // False when the run stopped for want of the clinic code.
    bool writeAll();
    bool firstSelection();
    bool childrenSelection();
    bool ownPrivilegeSelection();
    Outcome appendPerson(const RegionalPerson &p, const QDate &dbEdv, const QDate &deEdv, const QDate &dateRsb,
                         int uType, Existing &existing);
    void appendPrivilege(const RegionalPerson &p, const Existing &existing, const QString &category,
                         const QDate &begin, const QDate &end);
    int uTypeFor(const QDate &deEdv) const;
    void progress(int position, int maximum);
    void tell(const platform::ui::Message &box) const;
    // Makes the empty table aside, to take its name when whole.
    bool createFile(platform::dbf::DbfCreator &creator, platform::text::WholeFile &file, const QStringList &layout);

    TDatamod &m_dm;
    QString m_folder;
    QDate m_today;
    int m_clinic = 0;
    QString m_mcod;
    std::unique_ptr<platform::dbf::DbfTable> m_p, m_l;
    QHash<qint64, Existing> cdsExist;
    int m_persons = 0, m_privileges = 0;
};

} // namespace registries
