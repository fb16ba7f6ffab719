// The medical services book without its window: the class tree's
// procedures, the services, the duplicate-code clean-up and the load of
// the Ministry's nomenclature. Routines run on the connection's open
// transaction, or in one of their own, and throw platform::db::Error.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

namespace platform::db { class ClientDataSet; class Connection; }
namespace platform::dbf { class DbfTable; }

struct MedUslClassRow
{
    QString Name;
    int NLeft = 0;
    int Key = 0;
    int Level = 0;
    int Parent = 0;
};

inline constexpr int kServicesRootKey = 1;

class TfmMedUslStore
{
public:
    explicit TfmMedUslStore(platform::db::Connection &connection) : m_c(connection) {}

    static QVector<MedUslClassRow> Rows(platform::db::ClientDataSet &classes);
    static QVector<MedUslClassRow> Branch(const QVector<MedUslClassRow> &rows, int key);
    static bool CanDrop(const QVector<MedUslClassRow> &rows, int dragged, int target, bool above);
    // Whether a branch read from the classes' dataset is the one the tree
    // shows (`treeKeys`: the dragged class and its sub-classes in tree
    // order) and hangs together: every class below the first has its parent
    // earlier in the branch, one level up. Moving anything else would put
    // classes where nobody saw them.
    static bool BranchIsWhole(const QVector<MedUslClassRow> &branch, const QVector<int> &treeKeys);

    // REF_INS with a new key; returns the key and N_LEFT.
    std::pair<int, int> InsertClass(int parent, const QString &name, int typeIns, int key = 0);
    void RenameClass(int key, const QString &name);
    void DeleteClass(int key);
    int InsertService(int classKey, const QString &name, const QString &code, double tariff, double uet);
    void UpdateService(int key, const QString &name, const QString &code, double tariff, double uet);
    void DeleteService(int key);
    // Moves a class branch above or onto `target`, keeping keys and services.
    void MoveBranch(const QVector<MedUslClassRow> &rows, int dragged, int target, bool above);

    // Services sharing a code; two services without a code count as such.
    bool HasDuplicates();
    // Of each group keeps the service with the lowest key.
    void DeleteDuplicates();

    // Deletes the services whose code starts with the Latin A or B, then
    // removes each of their classes left with no services and no
    // sub-classes. Returns the number of services deleted.
    int ClearNomenclature();

    // The validity rule of a nomenclature record: no end date, or an end
    // on or after 31.12.2014. `valid` false when DAT_END is not a date.
    static bool Qualifies(const QVariant &datEnd, bool *valid);
    struct LoadResult
    {
        int Loaded = 0;
        QStringList Failed;  // COD_USL of records that could not be written
        QStringList BadDate; // COD_USL of records whose DAT_END is not a date
    };
    // Loads the qualifying records of an open DBF into a new top-level class.
    LoadResult LoadNomenclature(platform::dbf::DbfTable &table, const QString &className);

private:
    void setServiceTrigger(bool active);
    platform::db::Connection &m_c;
};
