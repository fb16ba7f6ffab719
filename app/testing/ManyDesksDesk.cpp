// One desk of a many-desks run: a workstation's process with its data
// module and main window, saving through the windows (opened headless as
// the program opens them, a field typed, the save pressed) and through the
// routines the remaining windows call, until its time is up; then it
// reports what it believes it stored and what it was refused.
#include "app/testing/ManyDesks.h"
#include "platform/db/testing/ByHand.h"
#include "app/testing/ManyDesksShared.h"

#include "app/RegisterAllLibraries.h"
#include "core/ConnectionSettings.h"
#include "core/CurrentPatient.h"
#include "core/LoginLink.h"
#include "core/ProgramFolder.h"
#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/routines/VisitRoutines.h"
#include "dispensary/DispensaryRoutines.h"
#include "hospital/HospitalStayRoutines.h"
#include "hospital/RegisterHospital.h"
#include "hospital/TStacionarFM.h"
#include "immunisation/TfrmMain.h"
#include "outpatient/ReceptRules.h"
#include "patients/TfmMain.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/Transaction.h"
#include "platform/db/WritePermit.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/sheet/Workbook.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "references/TfmEditDoctor.h"
#include "references/TfmSPDoctor.h"
#include "reports/ProtocolRoutines.h"
#include "reports/TfmEHealth.h"
#include "schedule/ScheduleData.h"
#include "visits/TVisitsFM.h"
#include "visits/TfmEditDis.h"
#include "visits/VisitOpeners.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QtTest/QTest>

#include <cstdio>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

using platform::db::ClientDataSet;
using platform::db::Connection;
using namespace manydesks::shared;

namespace manydesks {

namespace {

QDate bookingDay(Connection &c)
{
    // Tuesday next week: open for booking (two weeks are) and never past.
    return c.scalar(QStringLiteral("SELECT MONDAY FROM SPE_SCHEDULE_MONDAY")).toDate().addDays(8);
}

// Every box a window or routine shows, answered with its default button as
// a user in a hurry would.
class DeskMessages : public platform::ui::MessageService
{
public:
    platform::ui::MessageButton show(const platform::ui::Message &m) override
    {
        texts << m.text;
        return platform::ui::effectiveDefault(m.buttons, m.defaultButton);
    }
    std::optional<QString> inputText(const platform::ui::InputRequest &) override
    {
        texts << QStringLiteral("(ввод)");
        return std::nullopt;
    }
    std::optional<QString> chooseFile(const platform::ui::FileRequest &) override
    {
        texts << QStringLiteral("(выбор файла)");
        return std::nullopt;
    }
    QStringList texts;
};

// Runs `work` once on the window of type T that a call made while this
// lives shows (modally, as the program's openers show them); stops looking
// when it goes, so a window shown later is not taken for it. What `work`
// throws stays here (it would otherwise cross the window's event loop) and
// is thrown again by rethrow(), once the call is back.
template <class T>
class OnWindow
{
public:
    explicit OnWindow(std::function<void(T &)> work) : m_work(std::move(work))
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            T *w = qobject_cast<T *>(QApplication::activeModalWidget());
            if (!w)
                for (QWidget *top : QApplication::topLevelWidgets())
                    if (auto *t = qobject_cast<T *>(top); t && t->isVisible())
                        w = t;
            if (!w || !w->isVisible())
                return;
            m_timer.stop();
            m_ran = true;
            try {
                m_work(*w);
            } catch (...) {
                m_thrown = std::current_exception();
                if (w->isVisible())
                    w->reject();
            }
        });
        m_timer.start(0);
    }
    bool ran() const { return m_ran; }
    void rethrow()
    {
        if (m_thrown)
            std::rethrow_exception(std::exchange(m_thrown, nullptr));
    }

private:
    std::function<void(T &)> m_work;
    QTimer m_timer;
    bool m_ran = false;
    std::exception_ptr m_thrown;
};

// The keys a user types into a field, its text selected first so that
// they replace it.
void retype(QWidget *field, const QString &text)
{
    field->setFocus(Qt::OtherFocusReason);
    if (auto *line = qobject_cast<QLineEdit *>(field))
        line->selectAll();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
        plain->selectAll();
    for (QChar c : text) {
        const auto key = static_cast<Qt::Key>(c.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Press, field, key, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, field, key, QString(c), Qt::NoModifier);
    }
}

// A code typed over a coupon field's and left by Enter, as the field's
// order goes on; what leaving it started runs before the next is typed.
void enterCode(QLineEdit *field, const QString &code)
{
    retype(field, code);
    QTest::keyClick(field, Qt::Key_Return);
    QApplication::processEvents();
}

QString dayText(const QVariant &v)
{
    return v.isNull() || !v.toDate().isValid() ? QString() : v.toDate().toString(Qt::ISODate);
}

// What one kind of save came to on this desk.
struct Tally
{
    int stored = 0, refused = 0;
};

enum class Plant { None, UncomparedVisitSave, UnlockedReferralNumber, UnlockedCaseNumber, UncomparedVisitDate };

// The top-level parts of `text` between `separator`s, parentheses and
// quoted names kept whole.
QStringList topLevelParts(const QString &text, const QString &separator)
{
    QStringList parts;
    int depth = 0, from = 0;
    bool quoted = false, literal = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"') && !literal)
            quoted = !quoted;
        else if (c == QLatin1Char('\'') && !quoted)
            literal = !literal;
        else if (!quoted && !literal && c == QLatin1Char('('))
            ++depth;
        else if (!quoted && !literal && depth == 0 && QStringView(text).mid(i).startsWith(separator)) {
            parts << text.mid(from, i - from);
            i += int(separator.size()) - 1;
            from = i + 1;
        } else if (!quoted && !literal && c == QLatin1Char(')')) {
            --depth;
        }
    }
    parts << text.mid(from);
    return parts;
}

QSet<QString> quotedNames(const QString &text)
{
    static const QRegularExpression name(QStringLiteral(R"re("((?:[^"]|"")+)")re"));
    QSet<QString> out;
    for (auto m = name.globalMatch(text); m.hasNext();)
        out.insert(m.next().captured(1));
    return out;
}

// What a compared write sent but did not compare: the columns its SET
// writes that no condition of its WHERE holds to a value read. A condition
// compares the columns it names unless it holds whatever is stored (an OR
// at its top, as a compare dropped into "(… OR 1 = 1)" does).
QStringList uncomparedColumns(const QString &sql)
{
    static const QRegularExpression shape(
        QStringLiteral(R"re(^\s*UPDATE\s+"((?:[^"]|"")+)"\s+SET\s+(.*?)\s+WHERE\s+(.*?)(?:\s+ROWS\s+1)?(?:\s+RETURNING\s.*)?$)re"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = shape.match(sql);
    if (!m.hasMatch())
        return {QStringLiteral("(не разобран: %1)").arg(sql.left(200))};
    QSet<QString> compared;
    for (QString condition : topLevelParts(m.captured(3), QStringLiteral(" AND "))) {
        condition = condition.trimmed();
        QString inner = condition;
        if (inner.startsWith(QLatin1Char('(')) && inner.endsWith(QLatin1Char(')'))
            && topLevelParts(inner.mid(1), QStringLiteral(")")).constFirst().size() == inner.size() - 2)
            inner = inner.mid(1, inner.size() - 2);
        if (topLevelParts(inner, QStringLiteral(" OR ")).size() == 1)
            compared.unite(quotedNames(condition));
    }
    QStringList out;
    for (const QString &set : topLevelParts(m.captured(2), QStringLiteral(", ")))
        for (const QString &column : quotedNames(set))
            if (!compared.contains(column))
                out << QStringLiteral("%1.%2").arg(m.captured(1), column);
    return out;
}

class Desk
{
public:
    Desk(int number, TDatamod &dm, TfmMain &main, DeskMessages &messages, Plant plant)
        : m_number(number), m_dm(dm), m_main(main), m_messages(messages), m_plant(plant),
          m_random(quint32(number) * 7919u + 17u), m_day(bookingDay(dm.SQLConnection1))
    {
    }

    void run(int seconds)
    {
        using Op = void (Desk::*)();
        struct Kind
        {
            Op op;
            const char *name;
            int weight;
        };
        std::vector<Kind> kinds;
        switch (m_plant) {
        case Plant::UncomparedVisitSave:
        case Plant::UncomparedVisitDate:
            kinds = {{&Desk::editVisit, "visit editor", 1}};
            break;
        case Plant::UnlockedReferralNumber:
        case Plant::UnlockedCaseNumber:
            kinds = {{&Desk::addVisit, "new visit", 1}};
            break;
        case Plant::None:
            kinds = {{&Desk::addVisit, "new visit", 2},
                     {&Desk::editVisit, "visit editor", 3},
                     {&Desk::changeDiagnosis, "diagnosis editor", 2},
                     {&Desk::editCard, "patient card", 2},
                     {&Desk::editDoctor, "doctors' book", 1},
                     {&Desk::editProtocol, "protocol", 2},
                     {&Desk::editStay, "stay card", 2},
                     {&Desk::addStay, "new stay", 1},
                     {&Desk::editExemption, "vaccination card", 2},
                     {&Desk::addDiagnosis, "diagnosis", 2},
                     {&Desk::moveMain, "main diagnosis", 1},
                     {&Desk::writeDispensary, "dispensary", 2},
                     {&Desk::addPrescription, "prescription", 1},
                     {&Desk::book, "booking", 2},
                     {&Desk::cancel, "cancel", 1}};
            break;
        }
        std::vector<const Kind *> deck;
        for (const Kind &k : kinds)
            for (int i = 0; i < k.weight; ++i)
                deck.push_back(&k);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < qint64(seconds) * 1000) {
            const Kind &k = *deck[size_t(m_random.bounded(int(deck.size())))];
            try {
                (this->*k.op)();
            } catch (const std::exception &e) {
                // Nothing a window or routine does should throw past it.
                m_escaped << QStringLiteral("%1: %2").arg(QString::fromLatin1(k.name), QString::fromUtf8(e.what()));
            }
            // The windows closed meanwhile are freed before the next.
            QApplication::processEvents();
            if (m_dm.SQLConnection1.inTransaction()) {
                m_openTransactions << QString::fromLatin1(k.name);
                m_dm.SQLConnection1.rollback();
            }
        }
    }

    QJsonObject report() const
    {
        QJsonObject r;
        r[QStringLiteral("desk")] = m_number;
        r[QStringLiteral("visits")] = m_visits;
        r[QStringLiteral("visitMoves")] = m_visitMoves;
        r[QStringLiteral("diagnoses")] = m_diagnoses;
        r[QStringLiteral("dispensaryAdded")] = m_dispensaryAdded;
        r[QStringLiteral("dispensaryClosed")] = m_dispensaryClosed;
        r[QStringLiteral("prescriptions")] = m_prescriptions;
        r[QStringLiteral("bookings")] = m_bookings;
        r[QStringLiteral("cancels")] = m_cancels;
        r[QStringLiteral("stays")] = m_stays;
        r[QStringLiteral("marks")] = m_marks;
        r[QStringLiteral("uncompared")] = QJsonArray::fromStringList(uncompared.values());
        r[QStringLiteral("unsaid")] = QJsonArray::fromStringList(m_unsaid);
        r[QStringLiteral("escaped")] = QJsonArray::fromStringList(m_escaped);
        r[QStringLiteral("openTransactions")] = QJsonArray::fromStringList(m_openTransactions);
        QJsonObject tallies;
        for (auto it = m_tallies.cbegin(); it != m_tallies.cend(); ++it)
            tallies[it.key()] = QJsonArray{it->stored, it->refused};
        r[QStringLiteral("tallies")] = tallies;
        return r;
    }

private:
    // A planted save meets the others' on one patient's rows.
    int patient() { return m_plant == Plant::None || m_plant == Plant::UnlockedReferralNumber ? 1 + m_random.bounded(kPatients) : 1; }

    // The time between a window reading a row and its save: what another
    // desk saves meanwhile is what the compare is for. A planted save takes
    // longer, so that in a short run the desks' saves overlap for certain.
    void typing() { QThread::msleep(m_plant == Plant::None ? m_random.bounded(40) : 100 + m_random.bounded(100)); }

    // The patient chosen in the main window's list, read afresh first as
    // the refresh command reads it; the list's move reloads his visits.
    void selectPatient(int idp)
    {
        m_main.acRefreshPatientsExecute();
        ClientDataSet &p = *m_dm.cdsPatient;
        if (p.FieldByName(QStringLiteral("IDP")).AsInteger() == idp)
            m_dm.cdsPatientAfterScroll(p);
        else
            p.Locate(QStringLiteral("IDP"), idp);
    }

    // A refused save must have said why, in a box or in the refusal the
    // routine handed back for its window.
    void settle(const char *kind, bool stored, qsizetype before, const QString &refusal = {})
    {
        Tally &t = m_tallies[QString::fromLatin1(kind)];
        if (stored) {
            ++t.stored;
            return;
        }
        ++t.refused;
        if (m_messages.texts.size() == before && refusal.trimmed().isEmpty())
            m_unsaid << QString::fromLatin1(kind);
    }

    // A save of a marked row through its window: what the window read there
    // and the marker typed over it, stored or refused as the window tells.
    void mark(const MarkedKind &kind, int row, const QString &read, const QString &written, bool stored,
              qsizetype before)
    {
        settle(kind.name, stored, before);
        m_marks.append(QJsonArray{QString::fromLatin1(kind.name), row, read, written, stored});
    }

    QString textMarker() { return QStringLiteral("место %1, запись %2").arg(m_number).arg(++m_saves); }
    QString digitMarker() { return QString::number(m_number) + QString::number(++m_saves).rightJustified(6, QLatin1Char('0')); }
    QDate dayMarker() { return markerDay(m_number, ++m_saves); }

    // ---- The visit editor ("Регистрация посещений"), opened on the
    // patient's visits by the main window's command.

    // Runs `work` in the editor on the patient's marked visit, then leaves
    // it as a user does: a coupon still in editing cancelled, closed.
    bool inVisitEditor(int idp, const std::function<void(TVisitsFM &, ClientDataSet &)> &work)
    {
        selectPatient(idp);
        bool reached = false;
        OnWindow<TVisitsFM> on([&](TVisitsFM &e) {
            ClientDataSet &v = *m_dm.cdsVisit;
            if (v.Locate(QStringLiteral("F_ID"), markedVisit(idp))) {
                reached = true;
                work(e, v);
            }
            if (v.Active() && v.State() != platform::db::DataSetState::Browse)
                v.Cancel();
            if (e.isVisible())
                e.close();
        });
        visits::OpenVisitEditor(&m_main, visits::VisitOpener::ViewVisits);
        on.rethrow();
        return reached;
    }

    // The coupon's policy number typed over (now and then the visit moved
    // to another day as well) and saved. Planted: the row written by its key
    // alone over whatever is stored.
    void editVisit()
    {
        const int idp = patient();
        const qsizetype before = m_messages.texts.size();
        inVisitEditor(idp, [&](TVisitsFM &e, ClientDataSet &v) {
            const QString read = v.FieldByName(QStringLiteral("F_POLUS_NUMBER")).AsString().trimmed();
            const QString marker = digitMarker();
            retype(e.edDBPoliceNumber, marker);
            if (m_plant == Plant::UncomparedVisitDate || m_random.bounded(3) == 0) {
                e.dteDBVisitDate->setValue(QDate::currentDate().addDays(-m_random.bounded(20)));
                // As leaving the date box asks for.
                e.CheckSameDayVisits = true;
            }
            typing();
            bool stored = false;
            if (m_plant == Plant::UncomparedVisitSave) {
                v.Cancel();
                Connection &c = m_dm.SQLConnection1;
                platform::db::OwnTransaction t(c);
                platform::db::testing::byHand(c, QStringLiteral("UPDATE VISITS SET POLNUM = ? WHERE IDV = ?"), {marker, markedVisit(idp)});
                t.commit();
                stored = true;
            } else {
                e.acSaveExecute();
                // What the editor now shows as stored.
                stored = v.State() == platform::db::DataSetState::Browse
                         && v.Locate(QStringLiteral("F_ID"), markedVisit(idp))
                         && v.FieldByName(QStringLiteral("F_POLUS_NUMBER")).AsString().trimmed() == marker;
            }
            mark(kVisitPolicy, markedVisit(idp), read, marker, stored, before);
            if (stored && m_plant == Plant::None)
                m_visitMoves.append(QJsonArray{markedVisit(idp), v.FieldByName(QStringLiteral("F_DOCTOR_ID")).AsInteger(),
                                               v.FieldByName(QStringLiteral("F_DATE_VISIT")).AsDate().toString(Qt::ISODate)});
        });
    }

    // ---- The diagnosis editor ("Диагноз"), opened by the visit editor on
    // the marked visit's diagnosis under observation: its next examination
    // date typed over and saved.
    void changeDiagnosis()
    {
        const int idp = patient();
        const int idd = observedDiagnosis(idp);
        const qsizetype before = m_messages.texts.size();
        inVisitEditor(idp, [&](TVisitsFM &e, ClientDataSet &) {
            ClientDataSet &d = *m_dm.cdsDiseases;
            if (!d.Locate(QStringLiteral("F_ID"), idd))
                return;
            const QString read = dayText(d.FieldByName(QStringLiteral("F_NEXT_D_VISIT_DATE")).Value());
            const QDate marker = dayMarker();
            bool accepted = false;
            OnWindow<TfmEditDis> dialog([&](TfmEditDis &w) {
                w.dteDBNextDView->setValue(marker);
                typing();
                w.acSaveExecute();
                accepted = w.result() == QDialog::Accepted && !w.isVisible();
                if (w.isVisible())
                    w.bnCancelClick();
            });
            e.acChangeDiseaseExecute();
            dialog.rethrow();
            if (!dialog.ran())
                return;
            const bool stored = accepted && d.Locate(QStringLiteral("F_ID"), idd)
                                && d.State() == platform::db::DataSetState::Browse
                                && dayText(d.FieldByName(QStringLiteral("F_NEXT_D_VISIT_DATE")).Value())
                                       == dayText(marker);
            mark(kNextExamination, idd, read, dayText(marker), stored, before);
        });
    }

    // ---- The patient card of the main window: the phone typed over, saved.
    void editCard()
    {
        const int idp = patient();
        selectPatient(idp);
        ClientDataSet &p = *m_dm.cdsPatient;
        if (p.FieldByName(QStringLiteral("IDP")).AsInteger() != idp)
            return;
        const qsizetype before = m_messages.texts.size();
        const QString read = p.FieldByName(QStringLiteral("TEL")).AsString().trimmed();
        const QString marker = textMarker();
        retype(m_main.edTel, marker);
        typing();
        if (m_main.acSave->isEnabled())
            m_main.acSave->trigger();
        const bool stored = m_main.PatientCardState == TfmMain::CardViewing
                            && p.State() == platform::db::DataSetState::Browse
                            && p.FieldByName(QStringLiteral("IDP")).AsInteger() == idp
                            && p.FieldByName(QStringLiteral("TEL")).AsString().trimmed() == marker;
        if (m_main.PatientCardState != TfmMain::CardViewing)
            m_main.acCancelUpdateExecute();
        mark(kPatientPhone, idp, read, marker, stored, before);
    }

    // ---- The doctors' book: a doctor's card ("Данные врача") from the
    // list, the SNILS typed over, saved. A refused card comes back with
    // what was typed, and is cancelled.
    void editDoctor()
    {
        const int doctor = 1 + m_random.bounded(kDoctors);
        TfmSPDoctor book;
        book.EditMode = 1;
        book.show();
        ClientDataSet &doctors = *m_dm.dataSet(QStringLiteral("cdsDoctor"));
        if (!doctors.Locate(QStringLiteral("F_ID"), doctor))
            return;
        const qsizetype before = m_messages.texts.size();
        const QString read = doctors.FieldByName(QStringLiteral("F_SNILS")).AsString().trimmed();
        const QString marker = digitMarker();
        std::optional<OnWindow<TfmEditDoctor>> again;
        OnWindow<TfmEditDoctor> card([&](TfmEditDoctor &c) {
            retype(c.edSnils, marker);
            typing();
            again.emplace([](TfmEditDoctor &back) { back.reject(); });
            c.SaveClick();
            if (c.isVisible())
                c.reject();
        });
        book.acEditExecute();
        again.reset();
        card.rethrow();
        if (!card.ran())
            return;
        const bool stored = doctors.Locate(QStringLiteral("F_ID"), doctor)
                            && doctors.FieldByName(QStringLiteral("F_SNILS")).AsString().trimmed() == marker;
        mark(kDoctorSnils, doctor, read, marker, stored, before);
    }

    // ---- The examination protocol of the marked visit ("Протокол
    // осмотра"): a cell typed over, saved.
    void editProtocol()
    {
        const int idp = patient();
        selectPatient(idp);
        if (!m_dm.cdsVisit->Locate(QStringLiteral("F_ID"), markedVisit(idp)))
            return;
        links::ProtocolEditorCall call;
        call.mode = reports::ProtocolVisit;
        call.speciality = kSpeciality;
        call.openerText = [](const QString &) { return QString(); };
        call.visitText = [](const QString &) { return QString(); };
        const qsizetype before = m_messages.texts.size();
        auto editor = std::make_unique<TfmEHealth>(call);
        editor->show();
        QApplication::processEvents();
        const QString read = editor->book().TextRC(kProtocolRow, kProtocolColumn).trimmed();
        const QString marker = textMarker();
        editor->book().SetTextRC(kProtocolRow, kProtocolColumn, marker);
        typing();
        const bool stored = editor->SaveClick();
        mark(kProtocolText, markedVisit(idp), read, marker, stored, before);
    }

    // ---- The hospital stay card ("Стационар"), opened by the main
    // window's command on the patient's stays.
    void inStayCard(int idp, const std::function<void(TStacionarFM &)> &work)
    {
        selectPatient(idp);
        OnWindow<TStacionarFM> on([&](TStacionarFM &card) {
            work(card);
            if (card.EditState != hospital::StayBrowsing)
                card.acCancel->trigger();
            card.updateActions();
            if (card.isVisible())
                card.acExit->trigger();
            if (card.isVisible())
                card.reject();
        });
        OpenHospitalStays(&m_main);
        on.rethrow();
    }

    // A save the card took: it goes back to browsing and closes.
    static bool stayStored(const TStacionarFM &card)
    {
        return card.EditState == hospital::StayBrowsing && card.result() == QDialog::Accepted && !card.isVisible();
    }

    // The marked stay's conclusion for the experts typed over, saved.
    void editStay()
    {
        const int idp = patient();
        const qsizetype before = m_messages.texts.size();
        inStayCard(idp, [&](TStacionarFM &card) {
            ClientDataSet &stays = *m_dm.dataSet(QStringLiteral("FcdsStac"));
            if (!stays.Locate(QStringLiteral("IDH"), markedStay(idp)))
                return;
            card.updateActions();
            if (!card.acEdit->isEnabled())
                return;
            const QString read = stays.FieldByName(QStringLiteral("EXPERT_OPINION")).AsString().trimmed();
            const QString marker = textMarker();
            card.acEdit->trigger();
            retype(card.memExpert, marker);
            typing();
            card.updateActions();
            if (card.acSave->isEnabled())
                card.acSave->trigger();
            mark(kExpertOpinion, markedStay(idp), read, marker, stayStored(card), before);
        });
    }

    // A new stay with the case history number the card proposes.
    void addStay()
    {
        const int idp = patient();
        const qsizetype before = m_messages.texts.size();
        inStayCard(idp, [&](TStacionarFM &card) {
            card.updateActions();
            if (!card.acAdd->isEnabled())
                return;
            card.acAdd->trigger();
            ClientDataSet &stays = *m_dm.dataSet(QStringLiteral("FcdsStac"));
            const int idh = stays.FieldByName(QStringLiteral("IDH")).AsInteger();
            const auto set = [&stays](const char *f, const QVariant &v) {
                stays.FieldByName(QString::fromLatin1(f)).SetValue(v);
            };
            const QDate enter = QDate::currentDate().addDays(-m_random.bounded(60));
            set("DATE_ENTER", enter);
            set("TIME_ENTER", QTime(10, 0));
            set("HELPKIND", 1);
            set("VIDFIN", 1);
            set("MKB_ENTER", QStringLiteral("J18."));
            set("BED_TYPE", 3);
            set("OTDEL", 5);
            typing();
            card.updateActions();
            if (card.acSave->isEnabled())
                card.acSave->trigger();
            const bool stored = stayStored(card);
            settle("new stay", stored, before);
            if (stored)
                m_stays.append(QJsonArray{idh, idp});
        });
    }

    // ---- The vaccination card ("Карта прививок"), opened by the main
    // window's command: the marked exemption's end date typed over, saved.
    void editExemption()
    {
        const int idp = patient();
        selectPatient(idp);
        const qsizetype before = m_messages.texts.size();
        OnWindow<TfrmMain> on([&](TfrmMain &card) {
            card.ShowPage(1);
            if (card.cdsOtvod.Locate(QStringLiteral("IDOTV"), markedExemption(idp))) {
                const QString read = dayText(card.cdsOtvod.FieldByName(QStringLiteral("DATE_END")).Value());
                card.OtvodEditClick();
                if (card.OtvodMode() == TfrmMain::ExemptionMode::Edit) {
                    const QDate marker = dayMarker();
                    card.deOtvEnd->setValue(marker);
                    typing();
                    card.OtvodSaveClick();
                    const bool stored =
                        card.OtvodMode() == TfrmMain::ExemptionMode::Hidden
                        && card.cdsOtvod.Locate(QStringLiteral("IDOTV"), markedExemption(idp))
                        && dayText(card.cdsOtvod.FieldByName(QStringLiteral("DATE_END")).Value()) == dayText(marker);
                    if (card.OtvodMode() != TfrmMain::ExemptionMode::Hidden)
                        card.OtvodCancelClick();
                    mark(kExemptionEnd, markedExemption(idp), read, dayText(marker), stored, before);
                }
            }
            card.reject();
        });
        registry().Run(QStringLiteral("acKarta"), &m_main);
        on.rethrow();
    }

    // ---- Through the routines the remaining windows call.

    // The visit editor's lists: the patient's visits and diagnoses.
    void openVisits(int idp)
    {
        selectPatient(idp);
        ClientDataSet &d = *m_dm.cdsDiseases;
        d.Close();
        d.Params()[0].SetAsInteger(idp);
        d.Open();
    }

    // A visit of the patient's list made current, its diagnoses in range;
    // its key, 0 when the list holds none but the marked one (kept for the
    // windows above).
    int pickVisit(int idp)
    {
        ClientDataSet &v = *m_dm.cdsVisit;
        if (v.RecordCount() < 2)
            return 0;
        v.First();
        v.MoveBy(m_random.bounded(v.RecordCount()));
        if (v.FieldByName(QStringLiteral("F_ID")).AsInteger() == markedVisit(idp)) {
            if (!v.Eof() && v.RecNo() < v.RecordCount())
                v.Next();
            else
                v.Prior();
        }
        m_dm.cdsVisitAfterScroll(v);
        const int id = v.FieldByName(QStringLiteral("F_ID")).AsInteger();
        return id == markedVisit(idp) ? 0 : id;
    }

    // ---- A new visit through the visit editor, opened by the main
    // window's command for a new visit of the patient: the day set, the
    // coded fields typed and each left by Enter, the doctor's code typed and
    // left (the editor then opens the diagnosis editor for the visit's first
    // diagnosis), a result with the case's kind "Первичное", now and then
    // another clinic referred to with the number the editor proposes, and
    // the save pressed. Each visit closes its case, so the add always
    // begins a new one. Planted: the editor forgets it proposed the number,
    // so its save stores it as proposed, taken by no lock.
    void addVisit()
    {
        const int idp = patient();
        const int doctor = 1 + m_random.bounded(kDoctors);
        const QDate date = QDate::currentDate().addDays(-m_random.bounded(20));
        const bool refer = m_plant == Plant::UnlockedReferralNumber || m_random.bounded(2) == 0;
        selectPatient(idp);
        const qsizetype before = m_messages.texts.size();
        bool reached = false, stored = false;
        QJsonArray visit, diagnosis;
        OnWindow<TVisitsFM> on([&](TVisitsFM &e) {
            ClientDataSet &v = *m_dm.cdsVisit;
            // Left as a user leaves a coupon not saved: cancelled, closed.
            const auto leave = qScopeGuard([&e] {
                if (e.isVisible() && e.ExistingMode == 0)
                    e.acCancelExecute();
                if (e.isVisible())
                    e.close();
            });
            if (e.ExistingMode != 0 || e.ProposedCase == 0 || v.State() != platform::db::DataSetState::Insert)
                throw std::runtime_error("the new visit's coupon began no case of its own");
            reached = true;
            const int id = v.FieldByName(QStringLiteral("F_ID")).AsInteger();
            e.dteDBVisitDate->setValue(date);
            for (QLineEdit *field : {e.edDBVisitPurpose, e.edDBPlaceService, e.edDBPaymentKind})
                enterCode(field, QStringLiteral("1"));
            OnWindow<TfmEditDis> editor([&](TfmEditDis &w) {
                retype(w.edDBKodMKBMain, QStringLiteral("J069"));
                w.cxPlus->click();
                w.acSaveExecute();
                ClientDataSet &d = *m_dm.cdsDiseases;
                if (w.result() == QDialog::Accepted && !w.isVisible())
                    diagnosis = QJsonArray{d.FieldByName(QStringLiteral("F_ID")).AsInteger(), id,
                                           d.FieldByName(QStringLiteral("F_MKB_KOD")).AsString()};
                if (w.isVisible())
                    w.bnCancelClick();
            });
            enterCode(e.edKodDoctor, QString::number(doctor));
            editor.rethrow();
            if (!editor.ran())
                throw std::runtime_error("leaving the doctor's code opened no diagnosis editor");
            enterCode(e.edDBResult, QStringLiteral("1"));
            // "Первичное", the first of the case's kinds.
            e.cbObr->setFocus(Qt::TabFocusReason);
            QTest::keyClick(e.cbObr, Qt::Key_Home);
            if (refer) {
                enterCode(e.edDBAnotherLPU, QString::number(kReferredHospital));
                if (m_plant == Plant::UnlockedReferralNumber)
                    e.ReferralNumber = 0;
            }
            // Planted: the case's number stored as proposed, drawn by no lock.
            if (m_plant == Plant::UnlockedCaseNumber)
                e.ProposedCase = 0;
            typing();
            if (QPushButton *save = e.bSaveVisitButton(); save && save->isEnabled())
                save->click();
            // A visit the save wrote closes the editor; a refused one keeps it.
            stored = !e.isVisible() && v.Locate(QStringLiteral("F_ID"), id)
                     && v.State() == platform::db::DataSetState::Browse;
            if (stored)
                visit = QJsonArray{id, v.FieldByName(QStringLiteral("F_PATIENT_ID")).AsInteger(),
                                   v.FieldByName(QStringLiteral("F_DOCTOR_ID")).AsInteger(),
                                   v.FieldByName(QStringLiteral("F_DATE_VISIT")).AsDate().toString(Qt::ISODate),
                                   v.FieldByName(QStringLiteral("NAPR_NUM")).AsString()};
        });
        visits::OpenVisitEditor(&m_main, visits::VisitOpener::NewVisit);
        on.rethrow();
        if (!reached)
            return;
        settle("new visit", stored, before);
        if (!stored)
            return;
        m_visits.append(visit);
        if (!diagnosis.isEmpty())
            m_diagnoses.append(diagnosis);
    }

    void addDiagnosis()
    {
        const int idp = patient();
        openVisits(idp);
        const int visitId = pickVisit(idp);
        if (visitId == 0)
            return;
        const QStringList codes = diagnoses();
        const QString code = codes.at(m_random.bounded(codes.size()));
        ClientDataSet &d = *m_dm.cdsDiseases;
        const qsizetype before = m_messages.texts.size();
        QString message;
        d.Append(); // as the diagnosis editor does
        const platform::db::ApplyResult added = VisitRoutines(m_dm).InsertDisease(visitId, 1, message, code);
        const int id = d.FieldByName(QStringLiteral("F_ID")).AsInteger();
        d.Cancel();
        const bool ok = message.isEmpty();
        settle("diagnosis", ok, before, message == QLatin1String("@@@") ? added.error : message);
        if (ok)
            m_diagnoses.append(QJsonArray{id, visitId, code});
    }

    void moveMain()
    {
        const int idp = patient();
        openVisits(idp);
        if (pickVisit(idp) == 0)
            return;
        ClientDataSet &d = *m_dm.cdsDiseases;
        int main = 0;
        QList<int> others;
        for (d.First(); !d.Eof(); d.Next()) {
            const int id = d.FieldByName(QStringLiteral("F_ID")).AsInteger();
            if (d.FieldByName(QStringLiteral("F_IS_MAIN_IN_VISIT")).AsInteger() == 1 && main == 0)
                main = id;
            else
                others << id;
        }
        if (others.isEmpty())
            return;
        const qsizetype before = m_messages.texts.size();
        const platform::db::ApplyResult ok =
            VisitRoutines(m_dm).MoveMainDiagnosis(main, others.at(m_random.bounded(others.size())));
        settle("main diagnosis", ok.written, before, ok.error);
    }

    void writeDispensary()
    {
        const int idp = patient();
        selectPatient(idp);
        DispensaryRoutines routines(m_dm);
        routines.OpenRows(idp);
        ClientDataSet &rows = routines.Rows();
        const qsizetype before = m_messages.texts.size();
        // Now and then a row of the list is closed; else a code is added.
        QList<int> open;
        for (rows.First(); !rows.Eof(); rows.Next())
            if (rows.FieldByName(QStringLiteral("DATE_END")).IsNull())
                open << rows.FieldByName(QStringLiteral("ID")).AsInteger();
        const bool closing = !open.isEmpty() && m_random.bounded(3) == 0;
        DispensaryRowValues values;
        values.doctorCode = 1;
        values.doctorSpeciality = kSpeciality;
        values.begin = QDate::currentDate();
        int id = 0;
        if (closing) {
            id = open.at(m_random.bounded(open.size()));
            rows.Locate(QStringLiteral("ID"), id);
            values.mkb = rows.FieldByName(QStringLiteral("MKB")).AsString();
            values.begin = rows.FieldByName(QStringLiteral("DATE_BEGIN")).AsDate();
            values.end = QDate::currentDate();
            values.reasonEnd = 1;
        } else {
            const QStringList codes = dispensaryCodes();
            values.mkb = codes.at(m_random.bounded(codes.size()));
        }
        const DispensaryRoutines::WriteResult r = routines.WriteRow(values, !closing);
        const bool ok = r.outcome == DispensaryRoutines::WriteOutcome::Written;
        // The window shows the refusal or the error's text.
        const QString said = r.outcome == DispensaryRoutines::WriteOutcome::OpenRowExists
                                 ? DispensaryRoutines::OpenRowExistsText()
                                 : r.error;
        settle(closing ? "dispensary close" : "dispensary", ok, before, said);
        if (!ok)
            return;
        if (closing)
            m_dispensaryClosed.append(id);
        else
            m_dispensaryAdded.append(QJsonArray{rows.FieldByName(QStringLiteral("ID")).AsInteger(), idp, values.mkb});
    }

    void addPrescription()
    {
        const int idp = patient();
        selectPatient(idp);
        ClientDataSet &r = *m_dm.dataSet(QStringLiteral("cdsRecepts"));
        r.Close();
        r.Params().ParamByName(QStringLiteral("P_PATIENT_ID")).Value = idp;
        r.Open();
        outpatient::ReceptRoutines routines(m_dm);
        const qsizetype before = m_messages.texts.size();
        // Half numbered by the program, half typed from a few forms' numbers.
        const int number = m_random.bounded(2) == 0 ? routines.NextNumber() : 900 + m_random.bounded(10);
        const int id = routines.NextId();
        const QDate today = QDate::currentDate();
        r.Append();
        const auto set = [&r](const char *f, const QVariant &v) { r.FieldByName(QString::fromLatin1(f)).SetValue(v); };
        set("ID_RECEPTS", id);
        set("STATUS", 1);
        set("ID_GUID", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        set("RECEPT_NUMBER", number);
        set("PATIENT_ID", idp);
        set("RECEPT_SERIA", series());
        set("DRUG_KOD", 1);
        set("RECEPT_DATE", today);
        set("INPUTDATE", today);
        set("KODVR", QStringLiteral("1"));
        set("MKB_KOD", QStringLiteral("I10"));
        set("QUANTITY", 1);
        set("USER_ID", CurrentUser.ID);
        set("SROK", 0);
        set("PROC_LG", 100);
        set("HAVE_PR", 0);
        set("KOMISS", 0);
        r.Post();
        std::optional<outpatient::DuplicateRecept> duplicate;
        const auto applied = routines.ApplyGuarded(r, QStringLiteral("Ошибка при сохранении рецепта"),
                                                   outpatient::ReceptRoutines::DuplicateQuery{series(), number, today, 0},
                                                   &duplicate);
        // Shown as the window shows it.
        if (applied.box)
            platform::ui::showBox(*applied.box);
        const bool ok = applied.written;
        settle("prescription", ok, before, duplicate ? routines.DuplicateText(*duplicate) : QString());
        if (ok)
            m_prescriptions.append(QJsonArray{id, number});
    }

    int element(int doctor)
    {
        return m_dm.SQLConnection1
            .scalar(QStringLiteral("SELECT ID_ELEMENT FROM SCHEDULE_MASTER WHERE ID_SUBJECT = ? AND SUBJ_KIND = '0'"),
                    {doctor})
            .toInt();
    }

    void book()
    {
        const int idp = patient();
        const int elem = element(1 + m_random.bounded(kDoctors));
        const QTime start = firstSlot().addSecs(60 * kSlotMinutes * m_random.bounded(kSlots));
        ScheduleData schedule(m_dm);
        const qsizetype before = m_messages.texts.size();
        try {
            schedule.Book(elem, m_day, start, idp, CurrentUser.ID);
        } catch (const platform::db::Error &e) {
            // The registrar's window shows the refusal's text.
            settle("booking", false, before, e.message());
            return;
        }
        settle("booking", true, before);
        m_bookings.append(QJsonArray{elem, start.toString(QStringLiteral("hh:mm")), idp});
    }

    void cancel()
    {
        if (m_bookings.isEmpty())
            return;
        const int at = m_random.bounded(int(m_bookings.size()));
        const QJsonArray b = m_bookings.at(at).toArray();
        ScheduleData schedule(m_dm);
        const qsizetype before = m_messages.texts.size();
        try {
            schedule.Cancel(b.at(0).toInt(), m_day, QTime::fromString(b.at(1).toString(), QStringLiteral("hh:mm")),
                            b.at(2).toInt(), CurrentUser.ID);
        } catch (const platform::db::Error &e) {
            settle("cancel", false, before, e.message());
            return;
        }
        settle("cancel", true, before);
        m_cancels.append(b);
        m_bookings.removeAt(at);
    }

public:
    // Each column a compared write of this desk sent uncompared, with why
    // the write was let through.
    QSet<QString> uncompared;

private:
    int m_number;
    TDatamod &m_dm;
    TfmMain &m_main;
    DeskMessages &m_messages;
    Plant m_plant;
    QRandomGenerator m_random;
    QDate m_day;
    int m_saves = 0;
    QJsonArray m_visits, m_visitMoves, m_diagnoses, m_dispensaryAdded, m_dispensaryClosed, m_prescriptions, m_bookings, m_cancels,
        m_stays, m_marks;
    QStringList m_unsaid, m_escaped, m_openTransactions;
    QMap<QString, Tally> m_tallies;
};

void say(const char *line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool waitFor(const char *word)
{
    std::string line;
    while (std::getline(std::cin, line))
        if (line == word)
            return true;
    return false;
}

} // namespace

bool isDesk()
{
    return qEnvironmentVariableIsSet(kEnvDesk);
}

int deskMain()
{
    const int number = qEnvironmentVariableIntValue(kEnvDesk);
    const int seconds = qEnvironmentVariableIntValue(kEnvSeconds);
    const QString plantName = qEnvironmentVariable(kEnvPlant);
    Plant plant = Plant::None;
    if (plantName == QLatin1String("UncomparedVisitSave"))
        plant = Plant::UncomparedVisitSave;
    else if (plantName == QLatin1String("UnlockedReferralNumber"))
        plant = Plant::UnlockedReferralNumber;
    else if (plantName == QLatin1String("UnlockedCaseNumber"))
        plant = Plant::UnlockedCaseNumber;
    else if (plantName == QLatin1String("UncomparedVisitDate")) {
        plant = Plant::UncomparedVisitDate;
        platform::db::testing::plantUncomparedColumn(QStringLiteral("DATE_VISIT"));
    }
    else if (!plantName.isEmpty()) {
        std::fprintf(stderr, "desk %d: no plant %s\n", number, qPrintable(plantName));
        return 2;
    }
    DeskMessages messages;
    platform::ui::setMessageService(&messages);
    QTemporaryDir home;
    SetProgramFolder(home.path());
    {
        platform::text::IniFile vexa(QDir(home.path()).filePath(kConnectionSettingsFile));
        VexaSettings s;
        s.mainDatabasePath = qEnvironmentVariable(kEnvMain);
        s.tabDatabasePath = qEnvironmentVariable(kEnvTab);
        s.serverName = qEnvironmentVariable(kEnvServer);
        s.databaseUser = QStringLiteral("SYSDBA");
        s.adminPassword = fbPassword();
        QString error;
        if (!WriteConnectionSettings(vexa, ScramblerKey::fromEnvironment(), s, error)) {
            std::fprintf(stderr, "desk %d: %s\n", number, qPrintable(error));
            return 2;
        }
    }
    // The program as Vellor puts it together; the desk is logged in below.
    RegisterAllLibraries(registry());
    registry().SetLink(links::LoginProcedure, nullptr);
    // Every desk starts at the same moment, as a clinic's workstations do
    // in the morning.
    auto module = std::make_unique<TDatamod>(home.path(), platform::ui::showBox);
    if (!module->IsConnected()) {
        std::fprintf(stderr, "desk %d: %s\n", number, qPrintable(module->LastConnectionError));
        return 2;
    }
    TDatamod &dm = *module;
    // Each desk a user with the rights to write what it writes.
    CurrentUser = TUserInfo{};
    CurrentUser.ID = 0;
    CurrentUser.Login = QStringLiteral("ADMIN");
    CurrentUser.VISITS_VIEW = CurrentUser.VISITS_EDIT = CurrentUser.DISP_VIEW = CurrentUser.DISP_EDIT = true;
    CurrentUser.RECEPTS_LG_VIEW = CurrentUser.RECEPTS_LG_EDIT = CurrentUser.PAT_EDIT = true;
    CurrentUser.STAC_VIEW = CurrentUser.STAC_EDIT = CurrentUser.REPORTS_VIEW = CurrentUser.REPORTS_EDIT = true;
    CurrentUser.REF_DOCT_SPEC_EDIT = CurrentUser.REF_REGISTER_EDIT = true;

    int code = 0;
    {
        // The main window over the list, shown as start-up shows it.
        TfmMain main;
        fmMain = &main;
        main.show();
        main.activateWindow();
        QApplication::processEvents();
        main.aclPatientsUpdate();

        Desk desk(number, dm, main, messages, plant);
        // Every update the compared writes send, whatever window or routine
        // sent it: a column written must be compared with what was read.
        platform::db::testing::watchPermittedWrites([&desk](const platform::db::testing::PermittedWrite &w) {
            const QString why = QString::fromUtf8(w.why);
            if (why != QLatin1String("the compared write") && why != QLatin1String("the dataset's compared apply"))
                return;
            if (!w.sql.trimmed().startsWith(QLatin1String("UPDATE"), Qt::CaseInsensitive))
                return;
            for (const QString &column : uncomparedColumns(w.sql))
                desk.uncompared.insert(QStringLiteral("%1 (%2)").arg(column, why));
        });
        const auto unwatch = qScopeGuard([] { platform::db::testing::watchPermittedWrites({}); });
        say("desk-ready");
        if (!waitFor("go"))
            return 3;
        desk.run(seconds);
        QFile out(qEnvironmentVariable(kEnvReport));
        if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(desk.report()).toJson()) < 0)
            return 4;
        out.close();
        say("desk-done");
        // Attached and idle until the locks are checked.
        waitFor("end");
        main.hide();
        fmMain = nullptr;
    }
    // Every desk closes at the same moment too, as the program does.
    const qsizetype before = messages.texts.size();
    dm.DisconnectDatabases();
    if (messages.texts.size() != before) {
        std::fprintf(stderr, "desk %d, disconnecting: %s\n", number,
                     qPrintable(messages.texts.mid(before).join(QLatin1Char('\n'))));
        code = 5;
    }
    return code;
}

} // namespace manydesks
