/*
 * Shows one reference table chosen by the global ViewerTableName, returns the picked row to the
 * caller and can reload the table from a DBF file. Callers set the globals first and call
 * ShowReferenceViewer, which runs the dialog modally. The query is chosen on activation by
 * FormActivate, except for STOMUSL, which the constructor opens. The kBooks table decides both the
 * query and which fields a pick returns, while DialogUseMode 3 overrides it with TAR_OML and
 * allows no pick. Closing the dialog resets DialogUseMode to 0, so a mode lasts for one showing.
 */
#include "references/TfmKSGview.h"

#include "core/ProgramFolder.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/Errors.h"
#include "platform/db/RowWrite.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/dbf/DbfTable.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Keys.h"
#include "platform/ui/kit/WaitCursor.h"
#include "references/ReferenceLoaders.h"

#include <optional>
#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace kit = platform::ui::kit;
namespace ui = platform::ui;
using platform::db::ClientDataSet;

TfmKSGview *fmKSGview = nullptr;

namespace {

const QString kIndusl = QStringLiteral("INDUSL");
const QString kStomusl = QStringLiteral("STOMUSL");

// What a key shows and what a pick returns (empty code: no pick; empty
// name: the name is left as the caller left it).
struct ViewerBook
{
    const char *key;
    const char *query;
    const char *code;
    const char *name;
};

// The key need not be the table's name: Prskdiag reads TARDIAG. INDUSL has no query here because
// FormActivate builds one from the search text, and its fields still serve the pick.
const ViewerBook kBooks[] = {
    {"KSGDZP", "select * from KSGDZP", "", ""},
    {"KSGSCHM", "select * from KSGSCHM order by KOD", "KOD", "NAME"},
    {"V024", "select * from V024 order by IDDKK", "IDDKK", "DKKNAME"},
    {"V018", "select * from V018", "IDHVID", "HVIDNAME"},
    {"V019", "select * from V019", "IDHM", "HMNAME1"},
    {"V022", "select * from V022", "IDMPAC", "MPACNAME"},
    {"V032", "select * from V032", "SCHEDRUGGR", "NAME"},
    {"V034", "select * from V034", "UNITCODE", "UNITMEASUR"},
    {"LEK_PATH", "select * from LEK_PATH", "ID", "NAMER"},
    {"IMPL_DEV", "select * from IMPL_DEV", "RZN", "NAME"},
    {"KSG2COMB", "select * from KSG2COMB", "", ""},
    {"KSGUK", "select * from KSGUK", "", ""},
    {"KSGKSK", "select * from KSGKSK", "", ""},
    {"N002", "select * from N002", "ID", ""},
    {"N003", "select * from N003", "ID", ""},
    {"N004", "select * from N004", "ID", ""},
    {"N005", "select * from N005", "ID", ""},
    {"N007", "select * from N007", "ID_MRF", ""},
    {"N008", "select * from N008", "ID_R_M", ""},
    {"N010", "select * from N010", "ID_IGH", ""},
    {"N011", "select * from N011", "ID_R_I", ""},
    {"N020", "select * from N020", "ID_LEKP", ""},
    {"V001", "select * from V001", "SCODE", "NAME"},
    {"Prskdiag", "select * from TARDIAG", "", ""},
    {"INDUSL", "", "KOD_ALT", "DISPLAY_NAME"},
    {"STOMUSL", "select * from STOMUSL", "", ""},
};

const ViewerBook *bookOf(const QString &key)
{
    // The comparison is case-sensitive, so a key must be spelled exactly as in the table; an
    // unknown one gives null, and QueryOf then returns an empty string.
    for (const ViewerBook &b : kBooks)
        if (key == QLatin1String(b.key))
            return &b;
    return nullptr;
}

// The search over the services binds its pattern.
QString servicesQuery(const char *column)
{
    // The column name is joined into the text because a parameter can stand only for a value; it
    // comes from the two literals in FormActivate, never from the user's input.
    return QStringLiteral("select t1.kod_alt, t1.display_name from indusl t1 where UPPER(t1.") + QLatin1String(column) +
           QStringLiteral(") LIKE :P_PATTERN order by t1.kod_alt");
}

QString latinUpper(QString text)
{
    // Changes a to z only and leaves Cyrillic as typed, so FormActivate can first test for a Latin
    // A or B.
    for (QChar &c : text)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = c.toUpper();
    return text;
}

} // namespace

QString TfmKSGview::QueryOf(const QString &key)
{
    const ViewerBook *b = bookOf(key);
    return b ? QString::fromLatin1(b->query) : QString();
}

TfmKSGview::TfmKSGview(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmKSGview"));
    setWindowTitle(QStringLiteral("Просмотр справочника"));
    cdsDis = new ClientDataSet(this);
    cdsDis->setObjectName(QStringLiteral("cdsDis"));
    cdsDis->SetConnection(Datamod ? &Datamod->SQLConnection1 : nullptr);

    auto *layout = new QVBoxLayout(this);
    DBGrid3 = new ui::DataGrid(this);
    DBGrid3->setObjectName(QStringLiteral("DBGrid3"));
    DBGrid3->setDataSet(cdsDis);
    layout->addWidget(DBGrid3, 1);

    pnBottom = new QWidget(this);
    pnBottom->setObjectName(QStringLiteral("pnBottom"));
    auto *bottom = new QHBoxLayout(pnBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    ProgressBar1 = new QProgressBar(pnBottom);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();
    bottom->addWidget(ProgressBar1, 1);
    bottom->addStretch();
    bLoad = new QPushButton(QStringLiteral("Загрузить справочник"), pnBottom);
    bLoad->setObjectName(QStringLiteral("bLoad"));
    bLoad->setAutoDefault(false);
    // Replacing a federal or regional table is an edit of the classifiers.
    bLoad->setEnabled(CurrentUser.REF_REGISTER_EDIT);
    bClose = new QPushButton(QStringLiteral("Закрыть"), pnBottom);
    bClose->setObjectName(QStringLiteral("bClose"));
    bClose->setAutoDefault(false);
    bottom->addWidget(bLoad);
    bottom->addWidget(bClose);
    layout->addWidget(pnBottom);
    connect(bClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(bLoad, &QPushButton::clicked, this, &TfmKSGview::bLoadClick);

    // Rewriting every patient's code is a database update.
    acZamkod = new QAction(this);
    acZamkod->setObjectName(QStringLiteral("acZamkod"));
    acZamkod->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    acZamkod->setShortcutContext(Qt::WindowShortcut);
    acZamkod->setEnabled(CurrentUser.DB_UPDATE);
    addAction(acZamkod);
    connect(acZamkod, &QAction::triggered, this, &TfmKSGview::acZamkodExecute);

    kit::onEnter(DBGrid3, [this] {
        DBGrid3DblClick();
        return true;
    });
    connect(DBGrid3, &QAbstractItemView::doubleClicked, this, [this] { DBGrid3DblClick(); });
    resize(800, 500);

    // Opening the rows here means that FormActivate finds the dataset active at the first show and
    // returns at once.
    if (ViewerTableName == kStomusl) {
        cdsDis->SetCommandText(QueryOf(kStomusl));
        cdsDis->Open();
    }
}

TfmKSGview::~TfmKSGview()
{
    if (fmKSGview == this)
        fmKSGview = nullptr;
}

void TfmKSGview::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TfmKSGview::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // ActivationChange also arrives when the window loses activation, hence the second test.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TfmKSGview::FormActivate()
{
    // Open rows are not read again at a later activation.
    if (cdsDis->Active())
        return;
    // Tested before the table name, so in this mode ViewerTableName has no say in the query.
    if (DialogUseMode == 3) {
        cdsDis->SetCommandText(QStringLiteral("select * from TAR_OML"));
    } else if (ViewerTableName == kIndusl) {
        pnBottom->hide();
        // A code begins with the Latin A or B: search the codes, else the names.
        QString text = latinUpper(KsgCriterionKind);
        KsgCriterionKind = text;
        const char *column = "kod_alt";
        if (!text.startsWith(QLatin1Char('A')) && !text.startsWith(QLatin1Char('B'))) {
            text = text.toUpper();
            KsgCriterionKind = text;
            column = "display_name";
        }
        cdsDis->SetCommandText(servicesQuery(column));
        // The parameter belongs to the command text, so it is set after SetCommandText. Binding
        // keeps a quote in the search text from breaking the statement.
        cdsDis->Params().ParamByName(QStringLiteral("P_PATTERN"))
            .SetAsString(QLatin1Char('%') + text + QLatin1Char('%'));
    } else if (ViewerTableName != kStomusl) {
        const QString query = QueryOf(ViewerTableName);
        if (!query.isEmpty())
            cdsDis->SetCommandText(query);
    }
    openRows();
}

void TfmKSGview::openRows()
{
    try {
        // Reached with an unknown key, for which no text was set. Throwing here sends this case
        // through the same message as a failed Open.
        if (cdsDis->CommandText().isEmpty())
            throw platform::db::Error(platform::db::ErrorKind::Database, QStringLiteral("Не задан текст запроса справочника."));
        cdsDis->Open();
    } catch (const std::exception &e) {
        ui::error(kit::messageText(e));
    }
}

void TfmKSGview::reopenRows()
{
    cdsDis->Close();
    openRows();
}

void TfmKSGview::DBGrid3DblClick()
{
    if (DialogUseMode == 3)
        return;
    const ViewerBook *b = bookOf(ViewerTableName);
    // A book with an empty code is for viewing only, so Enter or a double click on KSG2COMB leaves
    // the window open.
    if (!b || !*b->code || !cdsDis->Active() || cdsDis->IsEmpty())
        return;
    try {
        const QString code = cdsDis->FieldByName(QLatin1String(b->code)).AsString();
        const QString name = *b->name ? cdsDis->FieldByName(QLatin1String(b->name)).AsString() : QString();
        // The values are copied before accept, since done closes cdsDis. For N002 the name field
        // is empty, so the pick carries the ID and an empty name.
        Picked = PickedRow{0, code, name};
    } catch (const std::exception &e) {
        ui::error(kit::messageText(e));
        return;
    }
    accept();
}

void TfmKSGview::done(int result)
{
    DialogUseMode = 0;
    cdsDis->Close();
    QDialog::done(result);
}

void TfmKSGview::acZamkodExecute()
{
    if (!acZamkod->isEnabled())
        return;
    if (ui::askYesNo(QStringLiteral("Меняем код пациента на идентификатор?"), QStringLiteral("Подтверждение")) !=
        ui::MessageButton::Yes)
        return;
    auto &c = Datamod->SQLConnection1;
    try {
        kit::WaitCursor busy;
        // The commit is the last step of the try block, so an error in the update skips it and
        // goes to the message. After success a card with IDP 1503 has KOD_PATIENT 1503.
        platform::db::OwnTransaction tx(c);
        // Every card's code made its key, on the user's word: a sweep over
        // all cards that no one's edit of a card takes part in.
        platform::db::writeDerived(c, QStringLiteral("PATIENT"), QStringLiteral("KOD_PATIENT = IDP"), QString(), {},
                                   "patient codes made their keys");
        tx.commit();
    } catch (const std::exception &e) {
        ui::error(kit::messageText(e));
    }
}

void TfmKSGview::bLoadClick()
{
    if (!bLoad->isEnabled())
        return;
    // The loader depends on the mode as well as the key. When there is none, the button merely
    // reads the rows again.
    const ReferenceLoader *loader = FindReferenceLoader(ViewerTableName, DialogUseMode);
    if (!loader) {
        reopenRows();
        return;
    }
    const auto path = ui::openFile(bLoad->text(), ProgramFolder(),
                                   loader->dialogFilter.isEmpty() ? kDbfFilesFilter : loader->dialogFilter);
    if (!path)
        return;
    platform::dbf::DbfTable table;
    // The path is split for the table: "D:/nsi/V001.DBF" gives the folder "D:/nsi" and the table
    // name "V001.DBF".
    table.setDatabaseName(QFileInfo(*path).absolutePath());
    table.setTableName(QFileInfo(*path).fileName());
    try {
        table.open(platform::dbf::DbfTable::Access::ReadOnly);
    } catch (const std::exception &e) {
        ui::error(QStringLiteral("Не удалось открыть файл DBF.") + kit::messageText(e), QStringLiteral("Ошибка"));
        return;
    }
    // Gives the window a chance to repaint after the file dialog closes, before the long load
    // begins.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    ProgressBar1->setRange(0, std::max(1, table.recordCount()));
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    bLoad->setEnabled(false);
    QString error;
    ReferenceLoadResult result = ReferenceLoadResult::Stopped;
    {
        kit::WaitCursor busy;
        // The guard also runs when the load throws, so the bar does not stay visible nor the
        // button disabled. The button returns to the user's right, not simply to enabled.
        auto restore = qScopeGuard([this] {
            ProgressBar1->hide();
            bLoad->setEnabled(CurrentUser.REF_REGISTER_EDIT);
        });
        ReferenceLoadHooks hooks;
        hooks.recordDone = [this] {
            ProgressBar1->setValue(ProgressBar1->value() + 1);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        };
        // Such a loader has the grid's rows closed before its first row is written and opened
        // again after its last step. reopenRows below still runs for every loader.
        if (loader->regridBeforeMessage) {
            hooks.beforeFirstRow = [this] { cdsDis->Close(); };
            hooks.afterLastStep = [this] { openRows(); };
        }
        hooks.showBox = platform::ui::showBox;
        result = RunReferenceLoad(Datamod->SQLConnection1, *loader, table, *path, CurrentReferenceLoadContext(), hooks,
                                  &error);
    }
    table.close();
    // Only Stopped brings up the error text here; the loader's own messages go through the showBox
    // hook.
    if (result == ReferenceLoadResult::Stopped)
        ui::error(error);
    reopenRows();
}

// Returns the picked row, or nothing when the dialog ends without a pick. ViewerTableName and
// DialogUseMode must be set before the call, because the constructor and the first activation read
// them.
std::optional<PickedRow> ShowReferenceViewer(QWidget *parent)
{
    auto *fm = new TfmKSGview(parent);
    fmKSGview = fm;
    auto release = qScopeGuard([fm] {
        delete fm;
        fmKSGview = nullptr;
    });
    if (fm->exec() != QDialog::Accepted)
        return std::nullopt;
    // The return value is built before the guard deletes the dialog, so the caller gets its own
    // copy of the pick.
    return fm->Picked;
}
