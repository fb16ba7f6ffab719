// What each tariff window is (TfmTarif.h): its table, fields, columns and
// Enter order.
#pragma once

#include "platform/ui/data/DataSetGridModel.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <utility>

struct TariffWindowKind
{
    enum class Load { None, Care, Services, Dispanserisation, Standards };
    struct Field
    {
        QString field;     // the column; its edit is named "ed" + field
        QString caption;
        int maxLength = 0;
        bool date = false;
    };

    QString objectName;     // "fmTarif"
    QString caption;
    QString dataSet;        // "FcdsTarif"
    QString keyProcedure;   // the table's key procedure ("TARIF_GEN_ID"); none: no ID
    QString layoutSection;  // of StatVellor.INI
    QVector<Field> fields;
    QVector<platform::ui::DataSetGridModel::Column> columns;
    QStringList sortable;   // fields whose titles sort
    QString sortedField;    // marked sorted at the start
    Qt::SortOrder sortedOrder = Qt::AscendingOrder;
    QStringList saveNeeds;  // fields that must not be blank for "Сохранить"
    QString firstField;     // focused by Add and Change
    // Enter in the panel: field -> field, or "" for the button "Сохранить".
    QVector<std::pair<QString, QString>> enterSteps;
    Load load = Load::None;
    int serviceTable = 1;         // Load::Services: 1 TARIFUSL, 2 TARIFONK
    bool clinicFill = false;      // LPU filled into rows without it on opening
    bool specialities = false;    // the speciality picker and check
    bool services = false;        // the services picker and check on "Код услуги"
    bool vidpaZero = false;       // an empty VIDPA saved as 0
    bool okatoEmpty = false;      // an empty OKATO_MP saved as ""
    QString todayOnAdd;           // a date field Add sets to today
    QString zeroOnAdd;            // a field Add (and Change, when empty) sets to 0
    // The rates: Save tests "Вид" and "Отделение" with messages instead of
    // waiting for them, and "Выход" closes whatever the panel shows.
    bool ratesWindow = false;
    QStringList unbound;          // fields shown but not entered (TARIFONK's)
};

// The kinds of the family.
TariffWindowKind CareTariffKind();
TariffWindowKind ServiceTariffKind(int table); // 1 TARIFUSL, 2 TARIFONK
TariffWindowKind DispanserisationTariffKind();
TariffWindowKind StandardTariffKind();
TariffWindowKind KsgRateKind();
