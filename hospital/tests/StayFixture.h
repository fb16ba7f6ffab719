// A connected data module with patients and their stays, the stay datasets
// opened for the current patient as the card opens them.
#pragma once

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/testing/DatamodTest.h"
#include "hospital/HospitalStayRoutines.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/DataSetProvider.h"

#include <QDate>
#include <QTime>

#include <functional>

namespace hospital::testing {

using platform::db::ClientDataSet;
using platform::db::testing::RowBuilder;

// Stores test patients and stays as plain rows, then brings the data module to the state the card
// expects for one patient. Rows go in through addPatient and addStay before openPatient, which
// starts the module on its first call and reopens the datasets, so rows added later show up after
// another opening. The accessors below it go through `dm` and need openPatient first. New stays
// are built by newStay, or by fillStay on a row already being added, and stored() reads the
// database itself.
class StayTest : public core::testing::DatamodTest
{
protected:
    static QDate d(int day, int month, int year) { return QDate(year, month, day); }

    // `more` runs after the defaults and before the insert, so it can add columns the defaults
    // leave out.
    void addPatient(int idp, int isStac = 0, const std::function<void(RowBuilder &)> &more = {})
    {
        RowBuilder r(rows(), QStringLiteral("PATIENT"));
        r.set(QStringLiteral("IDP"), idp)
            .set(QStringLiteral("LAST_NAME"), QStringLiteral("Петров"))
            .set(QStringLiteral("FIRST_NAME"), QStringLiteral("Иван"))
            .set(QStringLiteral("BIRTHDAY"), QDate(1970, 5, 1))
            .set(QStringLiteral("IS_STAC"), isStac);
        if (more)
            more(r);
        r.insert();
    }
    // A stored stay; `more` sets further columns.
    void addStay(int idh, int idp, const QDate &enter, const QDate &leave = {},
                 const std::function<void(RowBuilder &)> &more = {})
    {
        RowBuilder r(rows(), QStringLiteral("STACIONAR"));
        r.set(QStringLiteral("IDH"), idh).set(QStringLiteral("IDP"), idp).set(QStringLiteral("DATE_ENTER"), enter);
        // Without a valid leave date the column is not set at all, which leaves the stay without a
        // discharge.
        if (leave.isValid())
            r.set(QStringLiteral("DATE_LEAVE_OUT"), leave);
        if (more)
            more(r);
        r.insert();
    }
    // Connects once, makes `idp` current and opens the stay datasets.
    void openPatient(int idp)
    {
        // A test may call this several times; the module is started on the first call alone. A
        // failed ASSERT returns from this method but not from the test that called it.
        if (!dm) {
            start();
            ASSERT_TRUE(dm->IsConnected());
            CurrentUser.STAC_EDIT = true;
        }
        dm->cdsPatient->Close();
        dm->cdsPatient->Open();
        ASSERT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), idp));
        HospitalStayRoutines r(*dm);
        reopen(r.Stays(), {idp});
        reopen(r.Operations(), {idp});
        reopen(r.Complications(), {0});
        // Keyed by stay rather than by patient, so Stays must be reopened before it. With no stays
        // the key is 0.
        reopen(r.Oncology(), {r.Stays().IsEmpty() ? QVariant(0) : r.Stays().FieldByName(QStringLiteral("IDH")).Value()});
        reopen(r.Intolerance(), {idp});
    }
    // Each value goes by position to the dataset's own parameter, or to the one of the provider's
    // dataset when the client dataset has none at that index. A value that fits neither is dropped
    // silently.
    void reopen(ClientDataSet &ds, const QVariantList &values)
    {
        ds.Close();
        auto *p = dm->ProviderOf(&ds);
        for (int i = 0; i < values.size(); ++i) {
            if (ds.Params().Count() > i)
                ds.Params()[i].Value = values[i];
            else if (p && p->DataSet() && p->DataSet()->Params().Count() > i)
                p->DataSet()->Params()[i].Value = values[i];
        }
        ds.Open();
    }
    HospitalStayRoutines routines() { return HospitalStayRoutines(*dm); }
    ClientDataSet &stays() { return *dm->dataSet(QStringLiteral("FcdsStac")); }
    void set(const char *column, const QVariant &value)
    {
        stays().FieldByName(QString::fromLatin1(column)).SetValue(value);
    }
    QVariant get(const char *column) { return stays().FieldByName(QString::fromLatin1(column)).Value(); }

    // A new stay that passes every check: admitted `enter`, discharged
    // `leave` (none when invalid).
    void newStay(const QDate &enter, const QDate &leave = {})
    {
        routines().AppendStay();
        fillStay(enter, leave);
    }
    // The same for the row being added already.
    void fillStay(const QDate &enter, const QDate &leave = {})
    {
        set("HISTORY_NUM", QStringLiteral("501"));
        set("DATE_ENTER", enter);
        set("TIME_ENTER", QTime(10, 0));
        set("HELPKIND", 1);
        set("VIDFIN", 1);
        set("MKB_ENTER", QStringLiteral("J18."));
        set("BED_TYPE", 3);
        set("OTDEL", 5);
        set("POLNUM", QVariant());
        // The discharge columns go in together, and the settlement period is derived from the
        // leave date.
        if (leave.isValid()) {
            set("DATE_LEAVE_OUT", leave);
            set("TIME_LEAVE_OUT", QTime(12, 0));
            set("DOCTOR", 1);
            set("RESULT", 1);
            set("MKB_MAIN", QStringLiteral("J18.0"));
            set("DATE_DIAG", enter);
            set("PERIOD_R", HospitalStayRoutines::SettlementPeriodOf(leave));
        }
    }
    // Queries the connection directly, so edits still held in the client datasets do not show
    // here.
    QVariant stored(const QString &sql, const platform::db::Params &params = {})
    {
        return dm->SQLConnection1.scalar(sql, params);
    }
};

} // namespace hospital::testing
