// The medical services book without its window: the class tree's
// procedures, the services, the duplicate-code clean-up and the load of
// the Ministry's nomenclature. Routines run on the connection's open
// transaction, or in one of their own, and throw platform::db::Error.
#pragma once

#include "references/NestedSetStore.h"

#include <QStringList>
#include <QVariant>

namespace platform::dbf { class DbfTable; }

inline constexpr int kServicesRootKey = 1;

// Said when a service's save finds it changed or deleted by another desk
// since the list was read.
inline constexpr const char *kServiceChangedText =
    "Услуга изменена другим пользователем: изменения не сохранены. Список услуг обновлен, введенное осталось "
    "на панели: сверьте и сохраните снова.";
inline constexpr const char *kServiceGoneText = "Услуга удалена другим пользователем: изменения не сохранены.";

inline constexpr const char *kServiceDeleteChangedText =
    "Услуга изменена другим пользователем: она не удалена. Список услуг обновлен.";

// A service's columns as the list read them (NULL as read).
struct ServiceRead
{
    QVariant Name, Code, Tariff, Uet;
};

class TfmMedUslStore : public NestedSetStore
{
public:
    explicit TfmMedUslStore(platform::db::Connection &connection);

    // The columns of the classes' dataset (TREEUSL).
    static const NestedSetColumns Columns;
    static QVector<NestedSetRow> Rows(platform::db::ClientDataSet &classes) { return NestedSetStore::Rows(classes, Columns); }

    // REF_INS with a new key; returns the key and N_LEFT.
    std::pair<int, int> InsertClass(int parent, const QString &name, int typeIns, int key = 0);
    // Both compare with what the window read: another desk's change or
    // deletion since throws Error(UpdateConflict) with the book's text and
    // writes nothing.
    void RenameClass(int key, const QString &name, const QString &readName);
    // Deletes the class with its sub-classes and services while it is as
    // the tree showed it (`below`: the classes under it; `services`: its
    // own services): else Error(UpdateConflict, kSectionDeleteChangedText).
    // False when it is gone already.
    bool DeleteClass(const NestedSetRow &shown, const QVector<int> &below, const QVector<int> &services);
    int InsertService(int classKey, const QString &name, const QString &code, double tariff, double uet);
    void UpdateService(int key, const QString &name, const QString &code, double tariff, double uet,
                       const ServiceRead &read);
    // Deletes the service while it is as the list showed it: else
    // Error(UpdateConflict, kServiceDeleteChangedText). False when gone.
    bool DeleteService(int key, const ServiceRead &shown);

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

protected:
    void PutAside(const NestedSetRow &row) override;
    void InsertAgain(const NestedSetRow &row, int parent, int typeIns) override;
};
