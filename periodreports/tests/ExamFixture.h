// The examination registry over the period dialog's fixture: patients and
// cards by a few columns, the run over the joined card rows (as the
// registry's selection reads them), a fixed clock and GUIDs.
#pragma once

#include "core/Registry.h"
#include "core/testing/DomainRows.h"
#include "periodreports/ExamRegistry.h"
#include "periodreports/PeriodRun.h"
#include "periodreports/tests/PeriodFixture.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "reports/api/ReportLinks.h"

#include <QVariantMap>

namespace periodreports::testing {

class ExamTest : public PeriodTest
{
protected:
    void SetUp() override
    {
        PeriodTest::SetUp();
        if (HasFatalFailure())
            return;
        state.Today = [] { return QDate(2024, 5, 20); };
        state.ShowBox = platform::ui::showBox;
        state.GuidSource = [this] {
            return QStringLiteral("{00000000-0000-0000-0000-%1}").arg(++guids, 12, 10, QLatin1Char('0'));
        };
    }

    // A patient with the columns every record reads; `extra` overrides.
    void patient(int idp, const QString &last, const QString &first, const QString &middle, const QDate &birthday,
                 const QString &gender, const QVariantMap &extra = {})
    {
        core::testing::PatientRow p(rows(), idp);
        p.name(last, first, middle).birthday(birthday).set(QStringLiteral("GENDER"), gender)
            .set(QStringLiteral("SOCIAL_STATUS_KOD"), 1);
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            p.set(it.key(), it.value());
        p.insert();
    }
    // A card of `table` with its key, patient and `columns`.
    void card(const QString &table, int id, int idp, const QVariantMap &columns)
    {
        auto r = row(table);
        r.set(QStringLiteral("ID"), id).set(QStringLiteral("IDP"), idp);
        for (auto it = columns.cbegin(); it != columns.cend(); ++it)
            r.set(it.key(), it.value());
        r.insert();
    }
    void cardDD(int id, int idp, const QVariantMap &columns) { card(QStringLiteral("PAT_KARTA_DD"), id, idp, columns); }
    // A TARIFDD row.
    void tariff(int id, const QVariantMap &columns)
    {
        auto r = row(QStringLiteral("TARIFDD"));
        r.set(QStringLiteral("ID"), id);
        for (auto it = columns.cbegin(); it != columns.cend(); ++it)
            r.set(it.key(), it.value());
        r.insert();
    }
    // A doctor with SNILS and OKATO (the doctors' list read afresh).
    void doctor(int kod, const QString &snils, const QString &okato = {})
    {
        core::testing::DoctorRow d(rows(), kod);
        d.name(QStringLiteral("Врач%1").arg(kod)).speciality(4).department(3).set(QStringLiteral("SNILS"), snils);
        if (!okato.isEmpty())
            d.set(QStringLiteral("OKATO"), okato);
        d.insert();
        if (auto *doctors = dm->dataSet(QStringLiteral("cdsDoctor")))
            doctors->Close();
    }

    ExamRegistryOptions options(int kind, const QDate &start, const QDate &finish, const QString &insurer)
    {
        ExamRegistryOptions o;
        o.kind = kind;
        o.start = start;
        o.finish = finish;
        o.insurer = insurer;
        o.orphanChoiceShown = kind == 4;
        o.accountNumber = QStringLiteral("15");
        o.accountDate = QDate(2024, 5, 18);
        return o;
    }
    // The whole registry; `fileName` the dialog's name until the save.
    ExamRegistryOutcome runRegistry(const ExamRegistryOptions &o, QString *fileName = nullptr)
    {
        QString name = QStringLiteral("dialog");
        // The protocol window, as the dialog hands it.
        state.ShowProtocol = [](const QString &caption, const QString &text) {
            if (const auto show = registry().Link(links::ShowProtocol))
                show(caption, text);
        };
        ExamRegistryRun run(*dm, state, o);
        const ExamRegistryOutcome outcome = run.Execute(name);
        lastCardCount = run.CardCount;
        lastProtocol = run.ProtocolText;
        if (fileName)
            *fileName = name;
        return outcome;
    }
    // A run standing on the card `id` of `table` joined with its patient.
    std::unique_ptr<ExamRegistryRun> onCard(int id, const ExamRegistryOptions &o,
                                            const QString &table = QStringLiteral("PAT_KARTA_DD"))
    {
        auto run = std::make_unique<ExamRegistryRun>(*dm, state, o);
        state.OwnMoCode = QStringLiteral("0123");
        state.PrintRows.Reset(ExamPrintColumns());
        run->SetCards(db().query(QStringLiteral("select * from ") + table
                                     + QStringLiteral(" T1 inner join patient T2 on (t1.idp=t2.idp) where T1.ID = :ID"),
                                 platform::db::Params{{QStringLiteral("ID"), id}}));
        return run;
    }
    // The value of the first line of the element `name` from `from` on; a
    // null string when there is none.
    static QString element(const QStringList &lines, const QString &name, int from = 0)
    {
        const QString open = QLatin1Char('<') + name + QLatin1Char('>');
        for (int i = from; i < lines.size(); ++i)
            if (lines[i].startsWith(open))
                return lines[i].mid(open.size(), lines[i].size() - 2 * open.size() - 1);
        return {};
    }
    static QStringList elements(const QStringList &lines, const QString &name)
    {
        QStringList values;
        const QString open = QLatin1Char('<') + name + QLatin1Char('>');
        for (const QString &line : lines)
            if (line.startsWith(open))
                values << line.mid(open.size(), line.size() - 2 * open.size() - 1);
        return values;
    }

    PeriodRunState state;
    int guids = 0;
    int lastCardCount = -1;
    QString lastProtocol;
};

} // namespace periodreports::testing
