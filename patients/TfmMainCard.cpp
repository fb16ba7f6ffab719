// The patient card: its controls, their bindings to cdsPatient, the small
// key, date-box and name-box behaviours, and the wiring of its commands.
#include "patients/TfmMain.h"

#include "core/Countries.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/Capitals.h"
#include "platform/ui/kit/CodedField.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/Keys.h"

#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

using platform::ui::FieldBinding;
using platform::ui::NullableDateEdit;
namespace kit = platform::ui::kit;

namespace {

// The date boxes' calendars: an empty or very old date opens on today, and
// closing the calendar runs `closed` (the kit has no hook for a pop-up).
// A calendar is made only when its box is first used (focus, key, click),
// before the box can open it: making them all with the window costs the
// start-up more than the whole card.
class CalendarFilter : public QObject
{
public:
    using Closed = std::function<void(NullableDateEdit *)>;
    // The filter registers itself with `boxes` here and is handed to `parent` for deletion, so the
    // caller keeps no pointer to it. The boxes are not owned; they have to outlive their use in
    // m_calendars.
    CalendarFilter(QObject *parent, const QList<NullableDateEdit *> &boxes, Closed closed)
        : QObject(parent), m_closed(std::move(closed))
    {
        for (NullableDateEdit *box : boxes)
            box->installEventFilter(this);
    }

protected:
    // Works in two stages. Events of a date box are watched until the first one that could lead to
    // its calendar opening; from then on the calendar itself is watched for Show and Hide. Each
    // path returns false, so the box and the calendar still get their events as usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (auto *box = qobject_cast<NullableDateEdit *>(watched)) {
            switch (event->type()) {
            case QEvent::FocusIn:
            case QEvent::KeyPress:
            case QEvent::ShortcutOverride:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
                // The filter leaves the box before the calendar is asked for, so this branch runs
                // once per box and later key presses cost nothing. If calendarWidget() returns
                // null, nothing is recorded and the box gets no calendar handling afterwards.
                box->removeEventFilter(this);
                if (QWidget *calendar = box->calendarWidget()) {
                    // Show and Hide arrive with the calendar as `watched`, so the way back to its
                    // box has to be stored before the filter goes on.
                    m_calendars.insert(calendar, box);
                    calendar->installEventFilter(this);
                }
                break;
            default:
                break;
            }
            return false;
        }
        // value() gives null for an object that is not in the map, so events from anything but a
        // recorded calendar fall through to the final return.
        if (NullableDateEdit *box = m_calendars.value(watched)) {
            // The limit is exclusive: a box holding 31.12.1899 is moved to today, one holding
            // 01.01.1900 keeps its date. An invalid QDate also sorts before the limit. The date is
            // set in the box itself, not just in the page the calendar shows.
            if (event->type() == QEvent::Show && box->date() < QDate(1900, 1, 1))
                box->setDate(QDate::currentDate());
            else if (event->type() == QEvent::Hide)
                m_closed(box);
        }
        return false;
    }

private:
    // Calendar to date box, filled one entry at a time as boxes are first used. Neither side is
    // owned here.
    QHash<QObject *, NullableDateEdit *> m_calendars;
    // Runs on each Hide of a recorded calendar, whether a day was picked or the pop-up was simply
    // dismissed.
    Closed m_closed;
};

const QStringList kPolicyKinds = {QStringLiteral("Старый"),    QStringLiteral("Временный"),
                                  QStringLiteral("Новый ОМС"), QStringLiteral("Электронн"),
                                  QStringLiteral("В сост УЭК"), QStringLiteral("Цифровой")};

const QStringList kDocumentKinds = {
    QStringLiteral("паспорт РФ"),        QStringLiteral("паспорт СССР"),      QStringLiteral("паспорт иной страны"),
    QStringLiteral("св-во о рожд."),     QStringLiteral("св-во о рожд.не РФ"), QStringLiteral("военный билет"),
    QStringLiteral("удостовер.офицера"), QStringLiteral("временное удостов."), QStringLiteral("удостовер.беженца"),
    QStringLiteral("св-во иммигранта"),  QStringLiteral("другой")};

// The patient categories of IDPF.
const std::pair<int, const char *> kCategories[] = {
    {7, "Участник (ветеран) ВОВ"},
    {8, "Инвалид ВОВ"},
    {17, "Инвалид, ветеран (участник) боевых действий"},
    {18, "Лицо, подвергшееся радиационному облучению в Чернобыле"},
    {20, "Вдова участника ВОВ"},
    {23, "Ребенок без попечения родителей"},
    {24, "Ребенок, находящийся в трудной жизненной ситуации"},
    {25, "Лицо, награжденное знаком \"Жителю блокадного Ленинграда\""},
    {26, "Инвалид по общему заболеванию"},
    {28, "Бывший несовершеннолетний узник концлагерей, гетто и пр."},
    {29, "Член семьи военнослужащего"},
    {30, "Участник ВОВ, ставший инвалидом вследствие общего заболевания"},
    {31, "Лицо, подвергшееся радиационному облучению"},
    {32, "Член семьи участников ВОВ и ветеранов боевых действий"},
    {33, "Лицо, работавшее в период ВОВ (труженики тыла)"},
    {34, "Военослужащий с 22.06.1941-03.09.1945 (синоним \"Ветеран ВОВ\")"},
    {35, "Ребенок инвалид"},
    {36, "Инвалид с детства"},
    {37, "Ветеран (участник) боевых действий"},
};

} // namespace

// Makes the card group by group from top to bottom, then calls the methods that wire it, and
// returns the scroll area holding it all. Widgets are owned through their Qt parents; the members
// are plain pointers for later use. No dataset is touched in this body: the fields are tied to
// cdsPatient by BindCard().
QWidget *TfmMain::BuildCard()
{
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sbxPatientCard"));
    // Lets the panel grow with the scroll area. Without it the panel would keep its own size and
    // the stretch columns below would have no spare width to share out.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    pnlPatientInfo = new QWidget(scroll);
    pnlPatientInfo->setObjectName(QStringLiteral("pnlPatientInfo"));
    scroll->setWidget(pnlPatientInfo);
    auto *column = new QVBoxLayout(pnlPatientInfo);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(4);

    // Returns a plain QWidget pointer, which suits the panels assigned straight from it. The
    // helpers below ignore the result and return their own pointer, so that callers keep the exact
    // type.
    const auto named = [](QWidget *w, const char *name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    // A `tag` of -1 means no Tag property at all, while 0 is a real value (edDBLastName has it),
    // hence the test for >= 0. A `width` of 0 leaves the box free to grow.
    const auto line = [&](QWidget *parent, const char *name, int tag = -1, int width = 0) {
        auto *e = new QLineEdit(parent);
        named(e, name);
        if (tag >= 0)
            e->setProperty("Tag", tag);
        if (width > 0)
            e->setMaximumWidth(width);
        return e;
    };
    const auto label = [&](QWidget *parent, const char *name, const QString &text = QString()) {
        auto *l = new QLabel(text, parent);
        named(l, name);
        return l;
    };
    // A look-up label: the decoded name beside a code box.
    const auto nameLabel = [&](QWidget *parent, const char *name) {
        QLabel *l = label(parent, name);
        l->setMinimumWidth(120);
        // Expanding lets the decoded name take the spare width of its row, while the code box
        // beside it stays at its maximum width.
        l->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        return l;
    };
    const auto date = [&](QWidget *parent, const char *name, int tag = -1) {
        auto *d = new NullableDateEdit(parent);
        named(d, name);
        if (tag >= 0)
            d->setProperty("Tag", tag);
        d->setMaximumWidth(110);
        return d;
    };
    const auto combo = [&](QWidget *parent, const char *name, const QStringList &items, int tag = -1) {
        auto *c = new QComboBox(parent);
        named(c, name);
        c->addItems(items);
        // Adding items to an empty combo box makes Qt select the first one. Resetting to -1 leaves
        // the box blank, so that an unfilled card does not seem to hold a value.
        c->setCurrentIndex(-1);
        if (tag >= 0)
            c->setProperty("Tag", tag);
        return c;
    };
    const auto group = [&](const char *name, const QString &title) {
        auto *g = new QGroupBox(title, pnlPatientInfo);
        named(g, name);
        auto *grid = new QGridLayout(g);
        grid->setContentsMargins(4, 2, 4, 2);
        grid->setHorizontalSpacing(4);
        grid->setVerticalSpacing(2);
        // The group joins the column as soon as it is made, so the order of the group() calls is
        // the order on the screen.
        column->addWidget(g);
        return std::pair{g, grid};
    };
    // One row of a grid: caption, then the widgets from column 1 on.
    const auto row = [](QGridLayout *grid, int r, const QString &caption, std::initializer_list<QWidget *> widgets) {
        // Column 0 is kept for the caption even when a null caption is passed, so widgets start at
        // column 1 either way. For the insurer row the caption goes to 0, edDBInsurCompany to 1
        // and laInsuarance to 2, which is why the next label there is placed by hand in column 3.
        int c = 0;
        if (!caption.isNull())
            grid->addWidget(new QLabel(caption, grid->parentWidget()), r, c);
        ++c;
        for (QWidget *w : widgets)
            grid->addWidget(w, r, c++);
    };

    // ---- Person and documents
    {
        auto [g, grid] = group("gbPerson", QStringLiteral(" Пациент "));
        edDBLastName = line(g, "edDBLastName", 0);
        edDBLastName->setProperty("HelpKeyword", QStringLiteral("Фамилия"));
        edDBFirstName = line(g, "edDBFirstName", 10);
        edDBFirstName->setProperty("HelpKeyword", QStringLiteral("Имя"));
        edDBMiddleName = line(g, "edDBMiddleName", 20);
        edDBPatientKod = line(g, "edDBPatientKod", 30, 110);
        edDBMedCard = line(g, "edDBMedCard", 40, 110);
        edDBKodSNILS = line(g, "edDBKodSNILS", 41, 110);
        // The mask takes eleven digits, 3+3+3+2, and shows "_" for those not yet typed. Under a
        // mask text() keeps the separators, so a box with no digits reads as "-- " and a plain
        // isEmpty() test does not detect it.
        edDBKodSNILS->setInputMask(QStringLiteral("999-999-999 99;_"));
        // Carries the same Tag as edDBKodSNILS. Tag values are not unique on this card: 250 is on
        // both edDBInvalid and edInvOld, and 182 on both edDBGroup and edGP, so a search by Tag
        // can match two boxes.
        edSNILSBAD = line(g, "edSNILSBAD", 41, 110);
        edSNILSBAD->setVisible(false);
        cbDBGender = combo(g, "cbDBGender", {QStringLiteral("Мужской"), QStringLiteral("Женский")}, 50);
        cbDBGender->setProperty("HelpKeyword", QStringLiteral("Пол"));
        dteBirthDay = date(g, "dteBirthDay", 60);
        dteBirthDay->setProperty("HelpKeyword", QStringLiteral("День рождения"));
        cbDBDocument = combo(g, "cbDBDocument", kDocumentKinds, 70);
        edDBDocSeria = line(g, "edDBDocSeria", 80, 80);
        edDBDocNumber = line(g, "edDBDocNumber", -1, 110);
        dteDateDok = date(g, "dteDateDok");
        edVorgan = line(g, "edVorgan");

        lbFam = label(g, "lbFam", QStringLiteral("Фамилия"));
        grid->addWidget(lbFam, 0, 0);
        grid->addWidget(edDBLastName, 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("Код"), g), 0, 2);
        grid->addWidget(edDBPatientKod, 0, 3);
        // Shown while the patient's consent is on record.
        QLabel *consent = label(g, "Image_sogl", QStringLiteral("✔ согласие"));
        consent->setToolTip(QStringLiteral("Есть согласие пациента"));
        // Starts hidden. The pointer is a local variable and is not kept in a member, so code that
        // shows the label has to find it by its object name, Image_sogl.
        consent->hide();
        grid->addWidget(consent, 0, 4);
        row(grid, 1, QStringLiteral("Имя"), {edDBFirstName});
        grid->addWidget(new QLabel(QStringLiteral("Медкарта"), g), 1, 2);
        grid->addWidget(edDBMedCard, 1, 3);
        row(grid, 2, QStringLiteral("Отчество"), {edDBMiddleName});
        grid->addWidget(new QLabel(QStringLiteral("СНИЛС"), g), 2, 2);
        grid->addWidget(edDBKodSNILS, 2, 3);
        grid->addWidget(edSNILSBAD, 2, 4);
        auto *genderRow = new QHBoxLayout;
        genderRow->addWidget(cbDBGender);
        genderRow->addWidget(new QLabel(QStringLiteral("Дата рожд."), g));
        genderRow->addWidget(dteBirthDay);
        genderRow->addStretch(1);
        grid->addWidget(new QLabel(QStringLiteral("Пол"), g), 3, 0);
        // The nested row spans columns 1 to 4. Its boxes can then have their own widths without
        // lining up with, or widening, the single columns used by the rows above.
        grid->addLayout(genderRow, 3, 1, 1, 4);
        auto *docRow = new QHBoxLayout;
        docRow->addWidget(cbDBDocument, 1);
        docRow->addWidget(new QLabel(QStringLiteral("Серия"), g));
        docRow->addWidget(edDBDocSeria);
        docRow->addWidget(new QLabel(QStringLiteral("Номер"), g));
        docRow->addWidget(edDBDocNumber);
        grid->addWidget(new QLabel(QStringLiteral("Документ"), g), 4, 0);
        grid->addLayout(docRow, 4, 1, 1, 4);
        auto *issueRow = new QHBoxLayout;
        issueRow->addWidget(dteDateDok);
        issueRow->addWidget(new QLabel(QStringLiteral("орган"), g));
        issueRow->addWidget(edVorgan, 1);
        grid->addWidget(new QLabel(QStringLiteral("Дата док."), g), 5, 0);
        grid->addLayout(issueRow, 5, 1, 1, 4);
        grid->setColumnStretch(1, 1);
    }

    // ---- Policy
    {
        auto [g, grid] = group("gbPolicy", QStringLiteral(" Полис "));
        edDBInsurCompany = line(g, "edDBInsurCompany", 190, 60);
        laInsuarance = nameLabel(g, "laInsuarance");
        cbVPolis = combo(g, "cbVPolis", kPolicyKinds);
        edDBPoliceSeria = line(g, "edDBPoliceSeria", 200, 90);
        edDBPoliceNumber = line(g, "edDBPoliceNumber", 210, 150);
        edENP = line(g, "edENP", -1, 150);
        dtePoliceBegin = date(g, "dtePoliceBegin", 221);
        dtePoliceEndDate = date(g, "dtePoliceEndDate", 220);
        row(grid, 0, QStringLiteral("СМО"), {edDBInsurCompany, laInsuarance});
        grid->addWidget(new QLabel(QStringLiteral("Вид"), g), 0, 3);
        grid->addWidget(cbVPolis, 0, 4);
        auto *numbers = new QHBoxLayout;
        numbers->addWidget(edDBPoliceSeria);
        numbers->addWidget(new QLabel(QStringLiteral("Номер"), g));
        numbers->addWidget(edDBPoliceNumber);
        numbers->addWidget(new QLabel(QStringLiteral("ЕНП"), g));
        numbers->addWidget(edENP);
        numbers->addStretch(1);
        grid->addWidget(new QLabel(QStringLiteral("Серия"), g), 1, 0);
        grid->addLayout(numbers, 1, 1, 1, 4);
        auto *dates = new QHBoxLayout;
        dates->addWidget(dtePoliceBegin);
        dates->addWidget(new QLabel(QStringLiteral("по"), g));
        dates->addWidget(dtePoliceEndDate);
        dates->addStretch(1);
        grid->addWidget(new QLabel(QStringLiteral("Действует с"), g), 2, 0);
        grid->addLayout(dates, 2, 1, 1, 4);
        grid->setColumnStretch(2, 1);
    }

    // ---- Address
    {
        auto [g, grid] = group("gbCoordinate", QStringLiteral(" Место жительства "));
        gbCoordinate = g;
        edDBRegion = line(g, "edDBRegion", 100, 60);
        laRegion = nameLabel(g, "laRegion");
        row(grid, 0, QStringLiteral("Территория"), {edDBRegion, laRegion});

        // The two locality panels share one place; one of them shows.
        pnlUsualNP = named(new QWidget(g), "pnlUsualNP");
        auto *usual = new QGridLayout(pnlUsualNP);
        usual->setContentsMargins(0, 0, 0, 0);
        usual->setSpacing(2);
        edDBNPunkt = line(pnlUsualNP, "edDBNPunkt", 110, 60);
        laNPunkt = nameLabel(pnlUsualNP, "laNPunkt");
        edDBStreetKod = line(pnlUsualNP, "edDBStreetKod", 140, 60);
        laStreet = nameLabel(pnlUsualNP, "laStreet");
        laStreetName = label(pnlUsualNP, "laStreetName");
        laStreetName->setMaximumWidth(36);
        row(usual, 0, QStringLiteral("Нас. пункт"), {edDBNPunkt, laNPunkt});
        row(usual, 1, QStringLiteral("Улица"), {edDBStreetKod, laStreet, laStreetName});
        usual->setColumnStretch(2, 1);

        pnlKLADR = named(new QWidget(g), "pnlKLADR");
        auto *kladr = new QGridLayout(pnlKLADR);
        kladr->setContentsMargins(0, 0, 0, 0);
        kladr->setSpacing(2);
        edDBNPunktKLADR = line(pnlKLADR, "edDBNPunktKLADR", 111, 120);
        laNPunktKLADR = nameLabel(pnlKLADR, "laNPunktKLADR");
        edDBStreetKodKLADR = line(pnlKLADR, "edDBStreetKodKLADR", 141, 150);
        laStreetKLADR = nameLabel(pnlKLADR, "laStreetKLADR");
        row(kladr, 0, QStringLiteral("Нас. пункт"), {edDBNPunktKLADR, laNPunktKLADR});
        row(kladr, 1, QStringLiteral("Улица"), {edDBStreetKodKLADR, laStreetKLADR});
        kladr->setColumnStretch(2, 1);
        pnlKLADR->setVisible(false);
        // The panels sit in rows 1 and 2, but a hidden widget takes no room in a Qt layout, so
        // whichever is shown appears directly under the territory. Code that switches them has to
        // hide one and show the other; with both visible they would stack.
        grid->addWidget(pnlUsualNP, 1, 0, 1, 3);
        grid->addWidget(pnlKLADR, 2, 0, 1, 3);

        edDBHouse = line(g, "edDBHouse", 150, 60);
        edDBKorpus = line(g, "edDBKorpus", 160, 60);
        edDBFlat = line(g, "edDBFlat", 170, 60);
        cbDBLocality = combo(g, "cbDBLocality", {QStringLiteral("Городская"), QStringLiteral("Сельская")}, 130);
        edTel = line(g, "edTel", -1, 150);
        auto *house = new QHBoxLayout;
        house->addWidget(edDBHouse);
        house->addWidget(new QLabel(QStringLiteral("Корп."), g));
        house->addWidget(edDBKorpus);
        house->addWidget(new QLabel(QStringLiteral("Кв."), g));
        house->addWidget(edDBFlat);
        house->addWidget(new QLabel(QStringLiteral("Местн."), g));
        house->addWidget(cbDBLocality);
        house->addWidget(new QLabel(QStringLiteral("Тел."), g));
        house->addWidget(edTel);
        house->addStretch(1);
        grid->addWidget(new QLabel(QStringLiteral("Дом"), g), 3, 0);
        grid->addLayout(house, 3, 1, 1, 2);
        edFullAdr = line(g, "edFullAdr");
        edFaktAdr = line(g, "edFaktAdr");
        grid->addWidget(new QLabel(QStringLiteral("Адрес рег."), g), 4, 0);
        grid->addWidget(edFullAdr, 4, 1, 1, 2);
        grid->addWidget(new QLabel(QStringLiteral("Адрес факт."), g), 5, 0);
        grid->addWidget(edFaktAdr, 5, 1, 1, 2);
        cbStrana = combo(g, "cbStrana", {});
        for (const char *country : core::kCountries)
            cbStrana->addItem(QString::fromUtf8(country));
        // The reset inside combo() ran while the list was still empty, and the first addItem()
        // then selected item 0. The selection therefore has to be cleared again after the loop.
        cbStrana->setCurrentIndex(-1);
        grid->addWidget(new QLabel(QStringLiteral("Страна"), g), 6, 0);
        grid->addWidget(cbStrana, 6, 1, 1, 2);
        grid->setColumnStretch(2, 1);
    }

    // ---- Social data, work and health
    {
        auto [g, grid] = group("gbSocial", QStringLiteral(" Социальные данные "));
        // Running row number of this grid. It is raised by the last call that places something in
        // a row, so the earlier calls for the same row must use plain `r`. A new row can be put in
        // between without renumbering the rest.
        int r = 0;
        edDBDistrict = line(g, "edDBDistrict", 120, 60);
        lbDistr = label(g, "lbDistr", QStringLiteral("Участок"));
        laDistrict = nameLabel(g, "laDistrict");
        grid->addWidget(lbDistr, r, 0);
        grid->addWidget(edDBDistrict, r, 1);
        grid->addWidget(laDistrict, r++, 2, 1, 2);

        edDBSocialStatus = line(g, "edDBSocialStatus", 230, 60);
        laSocialStatus = nameLabel(g, "laSocialStatus");
        row(grid, r++, QStringLiteral("Соц. статус"), {edDBSocialStatus, laSocialStatus});

        edDBLgota = line(g, "edDBLgota", 240, 60);
        laLgota = nameLabel(g, "laLgota");
        row(grid, r++, QStringLiteral("Льгота ДЛО"), {edDBLgota, laLgota});

        // Built by hand instead of through combo(), because each item carries its category code as
        // user data beside the text. The handler in BuildCardEvents() stores that code, so the
        // order of the items can change without changing what is saved.
        cbZan = new QComboBox(g);
        named(cbZan, "cbZan");
        for (const auto &[code, text] : kCategories)
            cbZan->addItem(QString::fromUtf8(text), code);
        cbZan->setCurrentIndex(-1);
        grid->addWidget(new QLabel(QStringLiteral("Категория"), g), r, 0);
        grid->addWidget(cbZan, r++, 1, 1, 3);

        edDBInvalid = line(g, "edDBInvalid", 250, 60);
        laInvalid = nameLabel(g, "laInvalid");
        edInvOld = line(g, "edInvOld", 250, 40);
        medInvalMKBKod = line(g, "medInvalMKBKod", -1, 70);
        medInvalMKBKod->setToolTip(QStringLiteral("Код МКБ инвалидности"));
        laMKB = label(g, "laMKB", QStringLiteral("МКБ"));
        // The diagnosis box and its label are hidden together, and the row closes up around them.
        // Whatever shows one has to show the other as well.
        medInvalMKBKod->setVisible(false);
        laMKB->setVisible(false);
        dteInvalidSetDate = date(g, "dteInvalidSetDate", 280);
        row(grid, r++, QStringLiteral("Инвалидность"), {edDBInvalid, laInvalid});
        auto *invalid = new QHBoxLayout;
        invalid->addWidget(new QLabel(QStringLiteral("Ранее гр."), g));
        invalid->addWidget(edInvOld);
        invalid->addWidget(laMKB);
        invalid->addWidget(medInvalMKBKod);
        invalid->addWidget(new QLabel(QStringLiteral("Дата"), g));
        invalid->addWidget(dteInvalidSetDate);
        invalid->addStretch(1);
        grid->addLayout(invalid, r++, 1, 1, 3);

        dteLastFluo = date(g, "dteLastFluo", 260);
        edDBGroupRisk = line(g, "edDBGroupRisk", 270, 60);
        laGroupRisk = nameLabel(g, "laGroupRisk");
        auto *health = new QHBoxLayout;
        health->addWidget(dteLastFluo);
        health->addWidget(new QLabel(QStringLiteral("Группа риска"), g));
        health->addWidget(edDBGroupRisk);
        health->addWidget(laGroupRisk, 1);
        grid->addWidget(new QLabel(QStringLiteral("Флюорография"), g), r, 0);
        grid->addLayout(health, r++, 1, 1, 3);

        edDBWorkKind = line(g, "edDBWorkKind", 183, 60);
        laWorkKind = label(g, "laWorkKind");
        laWorkKindName = nameLabel(g, "laWorkKindName");
        grid->addWidget(laWorkKind, r, 0);
        grid->addWidget(edDBWorkKind, r, 1);
        grid->addWidget(laWorkKindName, r++, 2, 1, 2);
        // All three widgets of this row start hidden, so the row collapses. laWorkKind is also
        // created without text and needs a caption before it is shown.
        edDBWorkKind->setVisible(false);
        laWorkKind->setVisible(false);
        laWorkKindName->setVisible(false);

        edDBWork = line(g, "edDBWork", -1, 60);
        laWorkingPlace = label(g, "laWorkingPlace", QStringLiteral("Место работы"));
        laWPlace = nameLabel(g, "laWPlace");
        grid->addWidget(laWorkingPlace, r, 0);
        grid->addWidget(edDBWork, r, 1);
        grid->addWidget(laWPlace, r++, 2, 1, 2);
        edDolgn = line(g, "edDolgn");
        // Called with no widgets, just to place the caption, because row() cannot make a widget
        // span columns. The call has already raised `r`, so the box goes into row r - 1, the same
        // row as its caption.
        row(grid, r++, QStringLiteral("Должность"), {});
        grid->addWidget(edDolgn, r - 1, 1, 1, 3);

        // Study place: shown only when the user's initial value WPLACE is set.
        PanelMVB = named(new QWidget(g), "PanelMVB");
        auto *study = new QGridLayout(PanelMVB);
        study->setContentsMargins(0, 0, 0, 0);
        study->setSpacing(2);
        laVUZ = label(PanelMVB, "laVUZ");
        edVUZt = line(PanelMVB, "edVUZt", -1, 60);
        lbVUZ = nameLabel(PanelMVB, "lbVUZ");
        laFakult = label(PanelMVB, "laFakult", QStringLiteral("Факультет"));
        edDBFakult = line(PanelMVB, "edDBFakult", 181, 60);
        lbFakult = nameLabel(PanelMVB, "lbFakult");
        laGroup = label(PanelMVB, "laGroup", QStringLiteral("группа"));
        edDBGroup = line(PanelMVB, "edDBGroup", 182, 60);
        laGP = label(PanelMVB, "laGP", QStringLiteral("г.п."));
        edGP = line(PanelMVB, "edGP", 182, 50);
        edGP->setToolTip(QStringLiteral("Год поступления"));
        study->addWidget(laVUZ, 0, 0);
        study->addWidget(edVUZt, 0, 1);
        study->addWidget(lbVUZ, 0, 2, 1, 3);
        study->addWidget(laFakult, 1, 0);
        study->addWidget(edDBFakult, 1, 1);
        study->addWidget(lbFakult, 1, 2);
        study->addWidget(laGroup, 1, 3);
        auto *groupYear = new QHBoxLayout;
        groupYear->addWidget(edDBGroup);
        groupYear->addWidget(laGP);
        groupYear->addWidget(edGP);
        study->addLayout(groupYear, 1, 4);
        study->setColumnStretch(2, 1);
        // Hiding the parent panel hides all the study boxes at once, and their own visibility
        // flags stay untouched. Showing PanelMVB is enough to bring them back.
        PanelMVB->setVisible(false);
        grid->addWidget(PanelMVB, r++, 0, 1, 4);
        grid->setColumnStretch(2, 1);
    }

    // ---- Attachment, health group, input date
    {
        auto [g, grid] = group("gbAttachment", QStringLiteral(" Прикрепление "));
        edDBPatientHosp = line(g, "edDBPatientHosp", 290, 70);
        laPatientHosp = nameLabel(g, "laPatientHosp");
        edDBPatientGIN = line(g, "edDBPatientGIN", 292, 70);
        cbHealthGroup = combo(g, "cbHealthGroup", {}, 188);
        dteDateInput = date(g, "dteDateInput");
        auto *attach = new QHBoxLayout;
        attach->addWidget(edDBPatientHosp);
        attach->addWidget(laPatientHosp, 1);
        attach->addWidget(new QLabel(QStringLiteral("Г"), g));
        attach->addWidget(edDBPatientGIN);
        attach->addWidget(new QLabel(QStringLiteral("Группа здоровья"), g));
        attach->addWidget(cbHealthGroup);
        grid->addWidget(new QLabel(QStringLiteral("ЛПУ"), g), 0, 0);
        grid->addLayout(attach, 0, 1);
        auto *input = new QHBoxLayout;
        input->addWidget(dteDateInput);
        input->addStretch(1);
        grid->addWidget(new QLabel(QStringLiteral("Дата ввода"), g), 1, 0);
        grid->addLayout(input, 1, 1);
        grid->setColumnStretch(1, 1);
    }

    // ---- Buttons
    auto *buttons = new QHBoxLayout;
    bSavePatient = new QPushButton(QStringLiteral("Сохранить"), pnlPatientInfo);
    bSavePatient->setObjectName(QStringLiteral("bSavePatient"));
    // Disabled to begin with; ConnectCardCommands() later ties this state to acSave when that
    // action exists.
    bSavePatient->setEnabled(false);
    sbCancel = new QPushButton(QStringLiteral("Отменить"), pnlPatientInfo);
    kit::markWindowCancel(sbCancel);
    sbCancel->setObjectName(QStringLiteral("sbCancel"));
    sbCancel->setEnabled(false);
    sbDop = new QPushButton(QStringLiteral("Представитель пациента"), pnlPatientInfo);
    sbDop->setObjectName(QStringLiteral("sbDop"));
    // Its window comes with the outpatient documents.
    sbDop->setEnabled(false);
    buttons->addWidget(bSavePatient);
    buttons->addWidget(sbCancel);
    buttons->addStretch(1);
    buttons->addWidget(sbDop);
    column->addLayout(buttons);
    column->addStretch(1);

    // These calls have to follow the groups above: BuildCardEvents() and ConnectCardCommands()
    // connect to the widget pointers as they stand at that moment, so a box created later would be
    // left out or be an unset pointer.
    BuildCardEvents();
    ConnectCardCommands();
    ConnectCardChecks();
    BuildCardFields();
    BuildAddressFields();
    BuildPlanningPanel();
    return scroll;
}

// Ties the controls to the columns of cdsPatient, once. It needs the widgets from BuildCard(). The
// controls left out of it include the boxes of CardDateBoxes(), cbZan and cbStrana; the last two
// write their fields in the handlers set up by BuildCardEvents().
void TfmMain::BindCard()
{
    // A call made before the data module or its dataset exists returns without setting the flag,
    // so a later call can still do the binding. After one success further calls do nothing, which
    // keeps a control from being bound twice.
    if (m_cardBound || !Datamod || !Datamod->cdsPatient)
        return;
    m_cardBound = true;
    platform::db::ClientDataSet *ds = Datamod->cdsPatient;
    // Control and column pairs for the plain text boxes. A new box of this sort needs a line here
    // as well as its creation in BuildCard(); without the line it is displayed but not tied to the
    // row by this method.
    const std::pair<QLineEdit *, const char *> edits[] = {
        {edDBLastName, "LAST_NAME"},       {edDBFirstName, "FIRST_NAME"},
        {edDBMiddleName, "MIDDLE_NAME"},   {edDBPatientKod, "KOD_PATIENT"},
        {edDBMedCard, "MEDCARD_KOD"},      {edDBKodSNILS, "SNILS_KOD"},
        {edSNILSBAD, "SNILS_BAD"},         {edDBDocSeria, "DOCUMENT_SERIA_NAME"},
        {edDBDocNumber, "DOCUMENT_NUMBER"}, {edVorgan, "VORGAN"},
        {edDBInsurCompany, "COMPANY_KOD"}, {edDBPoliceSeria, "POLICY_SERIA"},
        {edDBPoliceNumber, "POLICY_NUM"},  {edENP, "ENP"},
        {edDBRegion, "REGION_KOD"},        {edDBNPunkt, "NAS_PUNKT_KOD"},
        {edDBStreetKod, "STREET_KOD"},     {edDBNPunktKLADR, "KLADR"},
        {edDBStreetKodKLADR, "KLADRS"},    {edDBHouse, "HOUSE_NUMBER"},
        {edDBKorpus, "KORPUS_NAME"},       {edDBFlat, "FLAT_NUMBER"},
        {edTel, "TEL"},                    {edFullAdr, "FULL_ADDRESS"},
        {edFaktAdr, "FAKT_ADRES"},         {edDBDistrict, "DISTRICT_KOD"},
        {edDBSocialStatus, "SOCIAL_STATUS_KOD"}, {edDBLgota, "PRIVILEGE_KOD"},
        {edDBInvalid, "INVALID_KOD"},      {edInvOld, "INVALID_OLD"},
        {edDBGroupRisk, "GROUP_RISK_KOD"}, {edDBWorkKind, "WORK_KIND"},
        {edDolgn, "DOLGN"},                {edDBFakult, "FAKULT"},
        {edDBGroup, "GRP"},                {edGP, "GODPOST"},
        {edDBPatientHosp, "MY_HOSPITAL_KOD"}, {edDBPatientGIN, "GIN_HOSP_KOD"},
    };
    for (const auto &[edit, column] : edits)
        FieldBinding::bind(edit, ds, QString::fromLatin1(column));
    FieldBinding::bind(cbDBGender, ds, QStringLiteral("GENDER"));
    FieldBinding::bind(cbDBDocument, ds, QStringLiteral("DOCUMENT_NAME"));
    FieldBinding::bind(cbVPolis, ds, QStringLiteral("VPOLICY"));
    FieldBinding::bind(cbDBLocality, ds, QStringLiteral("LOCALITY_NAME"));
    // The one date box bound directly to its column here, and for that reason not part of
    // CardDateBoxes().
    FieldBinding::bind(dteDateDok, ds, QStringLiteral("DATE_DOK"));
    BindPlanningPanel();
}

// The shared list for three things in BuildCardEvents(): the change handler, the calendar filter
// and the caret position. A box added here gets all three, but it also needs a rule in
// `afterCalendar` to move the focus on. The pointers are valid once BuildCard() has made the
// groups.
QList<NullableDateEdit *> TfmMain::CardDateBoxes() const
{
    return {dteBirthDay, dtePoliceBegin, dtePoliceEndDate, dteLastFluo, dteInvalidSetDate};
}

void TfmMain::BuildCardEvents()
{
    // The five unbound date boxes share one change handler; the input-date
    // box is copied at save too, so changing it also starts the editing.
    for (NullableDateEdit *box : CardDateBoxes())
        connect(box, &NullableDateEdit::valueChanged, this, &TfmMain::dtePoliceEndDateChange);
    // While m_dateHandlerAttached is false a change of the input date does not start editing, so
    // the box can be filled by code without the row being taken for changed.
    connect(dteDateInput, &NullableDateEdit::valueChanged, this, [this] {
        if (m_dateHandlerAttached)
            EditPatientRow();
    });

    // Name boxes: the first letter typed into an empty box is upper case
    // (the binding reads the box at post, so it keeps the capital), and the
    // keyboard turns Russian as the focus comes in.
    for (QLineEdit *name : {edDBLastName, edDBFirstName, edDBMiddleName}) {
        kit::capitalizeFirstLetter(name);
        kit::onFocusIn(name, [] { SwitchKeyboardLayout(419); });
    }
    // The privilege category shows its text as its hint.
    connect(cbZan, &QComboBox::currentTextChanged, cbZan, &QComboBox::setToolTip);
    // activated is sent when the user picks an item, not when code sets the index, so displaying a
    // patient's category does not start an edit. The tool tip uses currentTextChanged instead,
    // because it has to follow both.
    connect(cbZan, &QComboBox::activated, this, [this](int index) {
        if (!Datamod || !Datamod->cdsPatient || !Datamod->cdsPatient->Active())
            return;
        // The row is put into editing before the field is written. The value is the item's code
        // and not its position: picking the third item, index 2, writes 17 to IDPF.
        EditPatientRow();
        Datamod->cdsPatient->FieldByName(QStringLiteral("IDPF")).SetValue(cbZan->itemData(index));
    });
    connect(cbHealthGroup, &QComboBox::activated, this, [this](int) { cbHealthGroupSelect(); });
    // Here the position itself is what gets stored, counted from one: the first country, index 0,
    // is written as 1 to STOM_HOSP_KOD. The order of core::kCountries is therefore part of the
    // stored data, and inserting a country in the middle would shift the meaning of saved rows.
    connect(cbStrana, &QComboBox::activated, this, [this](int index) {
        if (!Datamod || !Datamod->cdsPatient || !Datamod->cdsPatient->Active())
            return;
        EditPatientRow();
        Datamod->cdsPatient->FieldByName(QStringLiteral("STOM_HOSP_KOD")).SetAsInteger(index + 1);
    });

    // The date boxes' calendars: an empty or very old date opens on today;
    // closing the calendar moves on to the next field of the card.
    const auto afterCalendar = [this](NullableDateEdit *box) -> QWidget * {
        if (box == dteBirthDay)
            return cbDBDocument;
        // Both policy dates lead to the same place, decided when the calendar closes. With a code
        // in edDBWork the focus goes to edDBInvalid; with an empty box, or one holding just
        // spaces, it goes to edDBSocialStatus.
        if (box == dtePoliceBegin || box == dtePoliceEndDate)
            return edDBWork->text().trimmed().isEmpty() ? edDBSocialStatus : edDBInvalid;
        if (box == dteLastFluo || box == dteInvalidSetDate)
            return edDBPatientHosp;
        // No rule for this box: the caller gets null and leaves the focus where it is.
        return nullptr;
    };
    // The window owns the filter as its parent. `afterCalendar` is captured by copy because the
    // local variable is gone by the time a calendar closes.
    new CalendarFilter(this, CardDateBoxes(), [afterCalendar](NullableDateEdit *box) {
        // The calendar is still in the middle of hiding at this point, so the focus change waits
        // for the next pass of the event loop; set at once, it could be undone as the pop-up
        // finishes closing. With `next` as the context object, the call is dropped if that widget
        // is destroyed first.
        if (QWidget *next = afterCalendar(box))
            QTimer::singleShot(0, next, [next] { next->setFocus(); });
    });

    // Every date box starts at its first position, nothing selected.
    for (NullableDateEdit *box : CardDateBoxes())
        kit::caretToStartOnFocus(box);
    // These two are not in CardDateBoxes(), so they are given the caret rule separately.
    kit::caretToStartOnFocus(dteDateDok);
    kit::caretToStartOnFocus(dteDateInput);

    // Enter through the document, and from the policy kind and the
    // privilege on to the social status (or the privileges of a working
    // patient being viewed).
    const kit::EnterOrder::Target afterPolicy = [this]() -> QWidget * {
        // Worked out from the card's state when it is called, not when the order is set up. While
        // viewing a patient with a work code it gives edDBLgota; once the card is in CardEditing
        // the same patient leads to edDBSocialStatus.
        if (PatientCardState != CardEditing && !edDBWork->text().trimmed().isEmpty())
            return edDBLgota;
        return edDBSocialStatus;
    };
    (new kit::EnterOrder(this))
        ->chain({edDBDocNumber, dteDateDok, edVorgan, edDBRegion})
        .step(cbVPolis, afterPolicy)
        .step(cbZan, afterPolicy);
}

void TfmMain::ConnectCardCommands()
{
    // Skips an action that does not exist, so the card can work with a partial set of commands.
    // The lambda drops the `checked` argument of triggered, which the slots do not take.
    const auto wire = [this](QAction *action, void (TfmMain::*slot)()) {
        if (!action)
            return;
        connect(action, &QAction::triggered, this, [this, slot] { (this->*slot)(); });
        MarkOwnCommand(action);
    };
    wire(acAddPatient, &TfmMain::acAddPatientExecute);
    wire(acSave, &TfmMain::SavePatient);
    wire(acCancelUpdate, &TfmMain::acCancelUpdateExecute);
    wire(acDelPatient, &TfmMain::acDelPatientExecute);
    wire(acKill, &TfmMain::acKillExecute);
    wire(acHospitalSelect, &TfmMain::acHospitalSelectExecute);
    // The health groups' book is the registry's; the box follows it.
    if (miHealthGroup) {
        // Connected by hand and not through wire(), so this action is not passed to
        // MarkOwnCommand(); it gets the followsRegistry property instead.
        connect(miHealthGroup, &QAction::triggered, this, &TfmMain::miHealthGroupClick);
        miHealthGroup->setProperty("followsRegistry", true);
    }
    // 290 is also the Tag of edDBPatientHosp. An unset property reads as an invalid QVariant, so a
    // Tag given to the action earlier is kept.
    if (acHospitalSelect && !acHospitalSelect->property("Tag").isValid())
        acHospitalSelect->setProperty("Tag", 290);

    // The save button follows acSave; the cancel button runs acCancelUpdate.
    if (acSave) {
        // The card starts viewing: nothing to save yet.
        acSave->setEnabled(false);
        const auto follow = [this] { bSavePatient->setEnabled(acSave->isEnabled()); };
        // QAction sends changed for any alteration, a new text or icon included, so `follow` reads
        // the enabled state afresh each time. The button is the context object, which ends the
        // connection when the button is destroyed.
        connect(acSave, &QAction::changed, bSavePatient, follow);
        // The action was disabled before the connection existed, so that change was not seen; this
        // first call brings the button into line.
        follow();
        // The click goes through the action, so SavePatient() is reached by the same path as from
        // a menu or shortcut, and a disabled acSave blocks it. Connecting the button to
        // SavePatient() as well would save twice.
        connect(bSavePatient, &QPushButton::clicked, acSave, &QAction::trigger);
    } else {
        connect(bSavePatient, &QPushButton::clicked, this, &TfmMain::SavePatient);
    }
    // Connected to the method itself, not to the action, so it works without acCancelUpdate and
    // does not depend on whether that action is enabled. The button's own enabled state is what
    // governs it.
    connect(sbCancel, &QPushButton::clicked, this, &TfmMain::acCancelUpdateExecute);
}
