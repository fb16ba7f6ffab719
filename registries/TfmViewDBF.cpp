/*
 * Shows one DBF table in a grid and works on it: columns are hidden, a second file is appended,
 * and the last registry is turned into XML that can then be merged with another. The viewDbf
 * helper borrows the main window's table, lets the dialog open it on first show, and posts and
 * closes it once the dialog is gone. Whether there is a last registry, told by RegistryFileName,
 * decides which file is opened and whether the XML command appears. The handlers that change the
 * table go through the same DbfTable object the grid model reads, so they reset the model
 * afterwards.
 */
#include "registries/TfmViewDBF.h"

#include "core/Registry.h"
#include "patients/api/MainWindowLinks.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/dbf/DbfTable.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DbfTableModel.h"
#include "platform/ui/kit/WaitCursor.h"
#include "registries/TfmReestr.h"
#include "registries/ViewerRoutines.h"
#include "registries/XmlRegistry.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using platform::dbf::DbfError;
using platform::dbf::DbfTable;

namespace {

// The object name is set from the same word as the member, so style sheets and findChild can reach
// the button by it.
QToolButton *toolButton(QWidget *parent, const char *name, const QString &text, const QString &hint = {})
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    return b;
}

void openFailed() { platform::ui::error(QStringLiteral("Не удалось открыть файл DBF"), QStringLiteral("Ошибка")); }

} // namespace

// Builds the widgets only. The table is neither opened nor given to the grid here, because
// ChosenFile and Caption are set after construction; FormActivate does that on first show.
TfmViewDBF::TfmViewDBF(DbfTable &table, QWidget *parent) : QDialog(parent), hdsFull(table)
{
    setObjectName(QStringLiteral("fmViewDBF"));
    setWindowTitle(QStringLiteral("Просмотр файла DBF"));
    auto *root = new QVBoxLayout(this);

    Grid1 = new QTableView(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    dsDBF = new platform::ui::DbfTableModel(this);
    dsDBF->setObjectName(QStringLiteral("dsDBF"));
    root->addWidget(Grid1, 1);

    pnFiles = new QWidget(this);
    pnFiles->setObjectName(QStringLiteral("pnFiles"));
    auto *files = new QGridLayout(pnFiles);
    files->setContentsMargins(0, 0, 0, 0);
    files->addWidget(new QLabel(QStringLiteral("Файл реестра 1"), pnFiles), 0, 0);
    files->addWidget(new QLabel(QStringLiteral("Файл реестра 2"), pnFiles), 1, 0);
    edF1 = new QLineEdit(pnFiles);
    edF1->setObjectName(QStringLiteral("edF1"));
    edF2 = new QLineEdit(pnFiles);
    edF2->setObjectName(QStringLiteral("edF2"));
    sbOpenR = toolButton(pnFiles, "sbOpenR", QStringLiteral("..."));
    sbOpen2 = toolButton(pnFiles, "sbOpen2", QStringLiteral("..."));
    sbExec = toolButton(pnFiles, "sbExec", QStringLiteral("Выполнить"), QStringLiteral("Выполнить слияние файлов"));
    files->addWidget(edF1, 0, 1);
    files->addWidget(sbOpenR, 0, 2);
    files->addWidget(edF2, 1, 1);
    files->addWidget(sbOpen2, 1, 2);
    files->addWidget(sbExec, 0, 3, 2, 1);
    // Hidden explicitly, since sbClearReeClick switches the panel by its own hidden flag.
    pnFiles->hide();
    root->addWidget(pnFiles);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    auto *bar = new QHBoxLayout(panel);
    bar->setContentsMargins(0, 0, 0, 0);
    Label1 = new QLabel(panel);
    Label1->setObjectName(QStringLiteral("Label1"));
    bar->addWidget(Label1, 1);

    acAll = new QAction(QStringLiteral("Показать все поля"), this);
    acAll->setObjectName(QStringLiteral("acAll"));
    acAll->setShortcut(Qt::Key_F12);
    acHide = new QAction(QStringLiteral("Скрыть колонку"), this);
    acHide->setObjectName(QStringLiteral("acHide"));
    acHide->setShortcut(Qt::Key_F11);
    acXML = new QAction(QStringLiteral("XML"), this);
    acXML->setObjectName(QStringLiteral("acXML"));
    acXML->setToolTip(QStringLiteral("Сформировать реестр XML"));
    // The keys work while their buttons are hidden.
    addAction(acAll);
    addAction(acHide);
    connect(acAll, &QAction::triggered, this, &TfmViewDBF::acAllExecute);
    connect(acHide, &QAction::triggered, this, &TfmViewDBF::acHideExecute);
    connect(acXML, &QAction::triggered, this, &TfmViewDBF::acXMLExecute);

    sbAllCol = toolButton(panel, "sbAllCol", QStringLiteral("Все"), QStringLiteral("Показать все поля"));
    SpeedButton1 = toolButton(panel, "SpeedButton1", QStringLiteral("Скрыть"), QStringLiteral("Скрыть колонку"));
    sbAllCol->hide();
    SpeedButton1->hide();
    sbAdd = toolButton(panel, "sbAdd", QStringLiteral("Добавить"), QStringLiteral("Добавить файл"));
    sbXML = toolButton(panel, "sbXML", QStringLiteral("XML"));
    // The default action gives the button its text, hint and click, so there is no clicked
    // connection for sbXML below; adding one would run the conversion twice.
    sbXML->setDefaultAction(acXML);
    sbClearRee = toolButton(panel, "sbClearRee", QStringLiteral("..."), QStringLiteral("Cцепить 2 файла"));
    bnClose = new QPushButton(QStringLiteral("Закрыть"), panel);
    bnClose->setObjectName(QStringLiteral("bnClose"));
    // Enter closes the window unless another button has the focus.
    bnClose->setDefault(true);
    for (QWidget *w : std::initializer_list<QWidget *>{sbAllCol, SpeedButton1, sbAdd, sbXML, sbClearRee, bnClose})
        bar->addWidget(w);
    root->addWidget(panel);
    // The conversion is offered only for the last registry, so the action and its button stay
    // hidden until FormActivate finds a registry file name.
    acXML->setVisible(false);
    sbXML->hide();

    connect(sbAdd, &QToolButton::clicked, this, &TfmViewDBF::sbAddClick);
    connect(sbClearRee, &QToolButton::clicked, this, &TfmViewDBF::sbClearReeClick);
    connect(sbOpenR, &QToolButton::clicked, this, &TfmViewDBF::sbOpenRClick);
    connect(sbOpen2, &QToolButton::clicked, this, &TfmViewDBF::sbOpen2Click);
    connect(sbExec, &QToolButton::clicked, this, &TfmViewDBF::sbExecClick);
    connect(bnClose, &QPushButton::clicked, this, &QDialog::reject);
    resize(900, 600);
}

TfmViewDBF::~TfmViewDBF() = default;

// Qt sends a show event each time the window is shown again, for example after being minimised.
// The flag keeps FormActivate to the first one, so the table is not closed and reopened under the
// user.
void TfmViewDBF::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_activated) {
        m_activated = true;
        FormActivate();
    }
}

void TfmViewDBF::FormActivate()
{
    QString path;
    // The last registry takes precedence over ChosenFile. Folder and name are joined as they are,
    // so RegistryFolder has to end with a separator.
    if (!RegistryFileName.isEmpty()) {
        path = RegistryFolder + RegistryFileName;
        setWindowTitle(path);
        acXML->setVisible(true);
        sbXML->show();
    } else {
        path = ChosenFile;
        setWindowTitle(QStringLiteral("Просмотр файла DBF"));
    }
    // Applied after both branches, so the caller's caption replaces either title.
    if (!Caption.isEmpty())
        setWindowTitle(Caption);
    try {
        // The table is shared and may still be open on another file, so it is closed before its
        // folder and name change.
        if (hdsFull.isOpen())
            hdsFull.close();
        // The table takes folder and name apart: /data/reg/a.dbf becomes /data/reg/ and a.dbf. The
        // slash is added because absolutePath returns the folder without it.
        const QFileInfo info(path);
        hdsFull.setDatabaseName(info.absolutePath() + QLatin1Char('/'));
        hdsFull.setTableName(info.fileName());
        hdsFull.open();
    } catch (const DbfError &) {
        // The dialog stays up with an empty grid. Adding and converting check isOpen themselves,
        // so they do nothing after a failed opening.
        openFailed();
        return;
    }
    dsDBF->setTable(&hdsFull);
    Grid1->setModel(dsDBF);
}

void TfmViewDBF::acHideExecute()
{
    const QModelIndex current = Grid1->currentIndex();
    // With no current cell the first column is the one hidden.
    const int column = current.isValid() ? current.column() : 0;
    if (dsDBF->columnCount() == 0)
        return;
    Grid1->setColumnHidden(column, true);
    if (column > 0) {
        // The current cell moves to the next column still visible, so pressing F11 repeatedly
        // hides one column after another. With column 3 already hidden, hiding column 2 moves to
        // column 4; when nothing visible is left to the right, the current cell is not moved.
        int next = column + 1;
        while (next < dsDBF->columnCount() && Grid1->isColumnHidden(next))
            ++next;
        if (next < dsDBF->columnCount())
            Grid1->setCurrentIndex(dsDBF->index(qMax(current.row(), 0), next));
    }
}

void TfmViewDBF::acAllExecute()
{
    for (int c = 0; c < dsDBF->columnCount(); ++c)
        Grid1->setColumnHidden(c, false);
}

void TfmViewDBF::sbAddClick()
{
    const auto dialog = registry().Link(links::MainDbfOpenDialog);
    // A missing dialog link is treated like a cancelled dialog.
    const std::optional<QString> chosen = dialog ? dialog(RegistryFolder, QString()) : std::nullopt;
    if (!chosen || !hdsFull.isOpen())
        return;
    hdsDop = std::make_unique<DbfTable>();
    try {
        // The added file is opened read-only; only the table on show is written to.
        hdsDop->open(*chosen, DbfTable::Access::ReadOnly);
    } catch (const DbfError &) {
        hdsDop.reset();
        openFailed();
        return;
    }
    registries::AppendOutcome outcome;
    {
        // The inner block restores the cursor and closes the second file before any message box
        // appears.
        platform::ui::kit::WaitCursor wait;
        try {
            // AppendDbfRecords reports a failed record in its outcome. This catch is for errors
            // thrown outside its per-record handling, such as while moving through the second
            // file.
            outcome = registries::AppendDbfRecords(hdsFull, *hdsDop);
        } catch (const DbfError &e) {
            outcome.error = e.message();
        }
        hdsDop->close();
        hdsDop.reset();
    }
    // The model is reset even after a failure, because records appended before it stay in the
    // file. If record 5 fails, the grid has four new rows to show.
    dsDBF->reset();
    if (!outcome.ok) {
        platform::ui::error(outcome.error);
        return;
    }
    platform::ui::information(QStringLiteral("Готово!"));
}

namespace {

// The values of the registry window fmReestr and the contact setting.
registries::XmlRegistryInput xmlInputFromWindow(TDatamod &dm)
{
    registries::XmlRegistryInput in;
    // Without a registry window the period and account values keep the defaults of
    // XmlRegistryInput; the contact is still read from the settings.
    if (fmReestr) {
        in.periodFinish = fmReestr->DateEhFinish->date();
        in.account = fmReestr->edSchet->text().trimmed();
        in.account2 = fmReestr->edSchet2->text().trimmed();
        in.accountDate = fmReestr->dteSchet->date();
    }
    in.contact = dm.StatIni().ReadString(QStringLiteral("REESTR"), QStringLiteral("CONTACT"), QString());
    in.showBox = platform::ui::showBox;
    return in;
}

} // namespace

void TfmViewDBF::acXMLExecute()
{
    if (!Datamod || !hdsFull.isOpen())
        return;
    registries::XmlRegistry conversion(*Datamod, hdsFull, xmlInputFromWindow(*Datamod));
    // The path of the new XML goes into the first merge field, ready for a merge. If no path is
    // returned, the field keeps what it had.
    if (const std::optional<QString> path = conversion.Execute())
        edF1->setText(*path);
    // The conversion was given the table on show, so the grid is refreshed whether or not it
    // produced a file.
    dsDBF->reset();
}

void TfmViewDBF::sbClearReeClick() { pnFiles->setVisible(pnFiles->isHidden()); }

// Opens the chooser at the file already named in the field, or in the registry folder when the
// field is blank. Cancelling leaves the field as it was.
void TfmViewDBF::pickXml(QLineEdit *field)
{
    platform::ui::FileRequest request;
    request.kind = platform::ui::FileChooser::Open;
    request.caption = QStringLiteral("Файл реестра XML");
    request.filter = QStringLiteral("Файлы *.XML|*.xml");
    request.defaultSuffix = QStringLiteral("xml");
    request.parent = this;
    const QString current = field->text().trimmed();
    if (!current.isEmpty()) {
        const QFileInfo info(current);
        request.directory = info.absolutePath();
        request.fileName = info.fileName();
    } else {
        request.directory = RegistryFolder;
    }
    if (const std::optional<QString> chosen = platform::ui::messages().chooseFile(request))
        field->setText(*chosen);
}

void TfmViewDBF::sbOpenRClick() { pickXml(edF1); }
void TfmViewDBF::sbOpen2Click() { pickXml(edF2); }

void TfmViewDBF::sbExecClick()
{
    if (edF1->text().trimmed().isEmpty() || edF2->text().trimmed().isEmpty()) {
        platform::ui::information(QStringLiteral("Не задан файл"));
        edF1->setFocus();
        return;
    }
    registries::MergeOutcome outcome;
    {
        platform::ui::kit::WaitCursor wait;
        // The result is written over the first file; the second is only read. The order of the two
        // fields therefore decides which file changes.
        outcome = registries::MergeXmlRegistries(edF1->text().trimmed(), edF2->text().trimmed());
    }
    if (!outcome.ok) {
        platform::ui::error(outcome.error);
        return;
    }
    platform::ui::information(QStringLiteral("Объединение реестров выполнено."));
}

namespace registries {

// Gives the figures of the last run, or an empty string when it counted no records or the mode has
// no such line. Only modes 3, 4 and 7 have one, and mode 4 shows a count without an amount.
QString ViewerInformation()
{
    if (RecordCounter == 0)
        return {};
    // Rounded to whole kopecks before formatting: 0.125 becomes 12.5, then 13, and is shown as
    // 0.13.
    const QString amount = QString::number(qRound64(SharedAmount * 100) / 100.0, 'f', 2);
    switch (RegistryMode) {
    case 3:
        return QStringLiteral("Посещений - %1 на сумму = %2 руб.").arg(RecordCounter).arg(amount);
    case 4:
        return QStringLiteral("Всего выписано рецептов - %1").arg(RecordCounter);
    case 7:
        return QStringLiteral("Госпитализаций - %1 на сумму = %2 руб.").arg(RecordCounter).arg(amount);
    default:
        return {};
    }
}

namespace {

// Returns false only when there is no table or no file was picked. An opening or closing error is
// shown to the user and the result is still true.
bool viewDbf(QWidget *parent, const QString &caption)
{
    const auto tableLink = registry().Link(links::MainDbfTable);
    DbfTable *table = tableLink ? tableLink() : nullptr;
    if (!table)
        return false;
    QString chosen;
    // The user is asked only when there is no last registry, starting from the program's folder.
    if (RegistryFileName.isEmpty()) {
        const auto dialog = registry().Link(links::MainDbfOpenDialog);
        const std::optional<QString> path = dialog ? dialog(QCoreApplication::applicationDirPath() + QLatin1Char('/'),
                                                            QString())
                                                   : std::nullopt;
        if (!path)
            return false;
        chosen = *path;
    }
    {
        // The viewer lives in its own block so that it and its grid model are gone before the
        // table they point to is closed.
        TfmViewDBF viewer(*table, parent);
        viewer.ChosenFile = chosen;
        viewer.Caption = caption;
        viewer.Label1->setText(caption.isEmpty() ? ViewerInformation() : QString());
        viewer.exec();
    }
    try {
        if (table->isOpen()) {
            // Any state other than Browse means a record is still being edited or added; it is
            // posted first so that closing does not lose it.
            if (table->state() != DbfTable::State::Browse)
                table->post();
            table->close();
        }
    } catch (const DbfError &e) {
        platform::ui::error(e.message());
    }
    return true;
}

} // namespace

bool ViewDbfExecute(QWidget *parent) { return viewDbf(parent, {}); }

// The caption only replaces the title and blanks the figures. The file itself is still found
// through RegistryFileName or the dialog, so the caller must have set that name beforehand.
bool ViewMinistryFile(QWidget *parent) { return viewDbf(parent, QStringLiteral("Просмотр файла MEDCTAT.DBF")); }

} // namespace registries
