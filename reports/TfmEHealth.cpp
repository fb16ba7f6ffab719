/*
 * Edits one protocol as a workbook in a modal window started by OpenProtocolEditor. The
 * constructor builds the commands, makes the window the print target and loads the block its mode
 * calls for: a template, a call card, a service or a visit. Commands then change the workbook
 * directly, while the edit, selection and key handlers pass an edited cell from one to the next.
 * Saving writes the whole workbook back under m_keys, and closing asks first when there may be
 * something to save. Open editors form a stack, whose last member fmEHealth, ProtocolMode and
 * PrintTarget follow.
 */
#include "reports/TfmEHealth.h"
#include "platform/db/GuardedWork.h"

#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetView.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/DataSetGridModel.h"
#include "references/api/ReferenceLinks.h"
#include "reports/CellDialogs.h"
#include "reports/HtmlPages.h"
#include "reports/ReportEditing.h"
#include "reports/ReportIdentify.h"
#include "reports/ReportTable.h"
#include "reports/SaveAs.h"
#include "reports/SheetFormatBar.h"
#include "reports/TDHPatternsFM.h"
#include "reports/TPreviewFM.h"
#include "reports/TPrintDlgFM.h"
#include "reports/TTableF1FM.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFontDialog>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

using platform::db::ClientDataSet;
using platform::sheet::SheetView;
using platform::sheet::Workbook;
namespace sheet = platform::sheet;
namespace ui = platform::ui;
using namespace reports;

// The editor opened last and not yet closed, null when there is none; the constructor and
// leaveTarget keep it in step with the stack.
TfmEHealth *fmEHealth = nullptr;

namespace {
// Open editors in opening order, the newest last. Editors can be nested, so a closing one has to
// find the one beneath it.
QList<TfmEHealth *> &openEditors()
{
    static QList<TfmEHealth *> editors;
    return editors;
}
const QString kSaveQuestion = QStringLiteral("Сохранить таблицу ?");
const QString kReadFailure = QStringLiteral("Ошибка при чтении протокола осмотра вызова СМП:");
} // namespace

TfmEHealth *TfmEHealth::Current() { return openEditors().isEmpty() ? nullptr : openEditors().last(); }

// The order matters: buildLayout makes the view that book() dereferences and the actions that
// loading ticks and enables, so load() comes last. The workbook is therefore filled before exec()
// shows the window.
TfmEHealth::TfmEHealth(const links::ProtocolEditorCall &call, QWidget *owner) : QDialog(owner), m_call(call)
{
    setObjectName(QStringLiteral("fmEHealth"));
    setWindowTitle(QStringLiteral("Протокол осмотра"));
    m_keys.mode = call.mode;
    m_keys.speciality = call.speciality;
    ProtocolMode = call.mode;
    openEditors().append(this);
    fmEHealth = this;
    buildLayout();
    becomeTarget();
    SideColumnCount = 4;
    Workbook &b = book();
    // Puts 2 in row 3, column 1 of the last sheet, the cell from which AccompanyingTextClick takes
    // the number of rows to show. load() may replace the contents afterwards, so that method tests
    // the cell again.
    b.SetNumberSRC(b.NumSheets(), 3, 1, 2);
    CurrentRow = 1;
    CurrentCol = 1;
    load();
}

// An ordinary close has already left the stack in closeEvent. This covers an editor destroyed
// without being closed, which would otherwise leave a dangling pointer in the list.
TfmEHealth::~TfmEHealth()
{
    if (!m_closed)
        leaveTarget();
}

// Runs once per editor, since m_closed keeps the destructor from repeating it. With A and B open
// and B closing, A becomes current again with its own mode and print target; when A closes too,
// the shared pointers and PrintTarget are emptied.
void TfmEHealth::leaveTarget()
{
    m_closed = true;
    // The editor below this one, if any, is the print target again.
    openEditors().removeAll(this);
    if (TfmEHealth *previous = Current()) {
        fmEHealth = previous;
        ProtocolMode = previous->Mode();
        previous->becomeTarget();
    } else {
        fmEHealth = nullptr;
        PrintTarget.clear();
        SetProtocolEditorOwner(nullptr);
    }
}

// Valid only after buildLayout has created the view.
Workbook &TfmEHealth::book() const { return *Book->book(); }

// Finds a command by the object name newCommand gave it. An unknown name yields null, and the
// callers here use the result unchecked, so renaming a command means changing its lookups as well.
QAction *TfmEHealth::action(const QString &name) const { return findChild<QAction *>(name); }

// Claims the shared print and owner settings for this window. Preview and page setup call it
// again, because another window may have claimed them since this one opened.
void TfmEHealth::becomeTarget()
{
    PrintTarget = QStringLiteral("EH");
    SetProtocolEditorOwner(this);
}

// Creates a command owned by the dialog, which is what lets action() find it by name. A null run
// gives a disabled command, whereas an empty lambda, as mBlank passes, counts as a function and
// leaves it enabled. A null menu makes a command for the toolbar alone.
QAction *TfmEHealth::newCommand(QMenu *menu, const char *name, const QString &text, std::function<void()> run,
                                const QKeySequence &keys)
{
    auto *a = new QAction(text, this);
    a->setObjectName(QString::fromLatin1(name));
    if (run)
        connect(a, &QAction::triggered, this, [run] { run(); });
    else
        a->setEnabled(false);
    if (!keys.isEmpty()) {
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        // Adding the action to the dialog itself makes the shortcut work without depending on a
        // menu or toolbar that holds it.
        addAction(a);
    }
    if (menu)
        menu->addAction(a);
    return a;
}

// Menu commands have to be created before the toolbar part, which fetches imProsm and the
// clipboard commands by name and shares the same action objects.
void TfmEHealth::buildLayout()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *menus = new QMenuBar(this);
    layout->setMenuBar(menus);
    auto *tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("ToolBar"));
    layout->addWidget(tools);

    Book = new SheetView(this);
    Book->setObjectName(QStringLiteral("Book"));
    m_formatBar = new SheetFormatBar(Book, this);
    layout->addWidget(m_formatBar);
    layout->addWidget(Book, 1);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StatusBar"));
    layout->addWidget(m_status);

    QMenu *file = menus->addMenu(QStringLiteral("Протокол"));
    QAction *save = newCommand(file, "imSave", QStringLiteral("Сохранить "), [this] { SaveClick(); },
                               QKeySequence(Qt::CTRL | Qt::Key_S));
    newCommand(file, "Msave", QStringLiteral("Сохранить как .."), [this] { SaveAsClick(); });
    newCommand(file, "imHTMLPage", QStringLiteral("Сохранить как HTML-страницу"), [this] {
        // The suggested file name is built from ReportCode: code 12 gives T12.HTM. Filter 4
        // selects the HTML branch of SaveAsFile whatever suffix the user typed.
        const auto path = ui::saveFile(QStringLiteral("Сохранить как HTML-страницу"), QString(),
                                       QStringLiteral("HTML|*.HTM"), QStringLiteral("T") + QString::number(ReportCode)
                                                                          + QStringLiteral(".HTM"));
        if (path)
            SaveAsFile(*path, 4);
    });
    newCommand(file, "mOpen", QStringLiteral("Открыть внешний файл"), [this] { OpenFileClick(); });
    newCommand(file, "acSaveAsPattern", QStringLiteral("Сохранить как шаблон"), [this] { StoreAsTemplateClick(); });
    newCommand(file, "imPrint", QStringLiteral("Печать "), [this] {
        TTableF1FM::PrintSheet(*Book, false);
    });
    newCommand(file, "imProsm", QStringLiteral("Предварительный просмотр"), [this] { PreviewClick(); });
    newCommand(file, "imPageParam", QStringLiteral("Параметры страницы"), [this] { PageSetupClick(); })
        ->setCheckable(true);
    newCommand(file, "Mprinter", QStringLiteral("Принтер"), [this] {
        if (!SheetView::PrinterInstalled())
            ui::information(QStringLiteral("Принтер не установлен"));
        else
            Book->PrinterSetupDlg();
    });
    newCommand(file, "imExit", QStringLiteral("Выход"), [this] { close(); });

    QMenu *edit = menus->addMenu(QStringLiteral("Правка"));
    newCommand(edit, "ShowSText", QStringLiteral("Сопроводительный текст"), [this] { AccompanyingTextClick(); })
        ->setCheckable(true);
    newCommand(edit, "Mcut", QStringLiteral("Вырезать"), [this] { Book->EditCut(); }, QKeySequence(Qt::CTRL | Qt::Key_X));
    newCommand(edit, "Mcopy", QStringLiteral("Копировать"), [this] { Book->EditCopy(); },
               QKeySequence(Qt::CTRL | Qt::Key_C));
    newCommand(edit, "Mpaste", QStringLiteral("Поместить"), [this] { Book->EditPaste(); },
               QKeySequence(Qt::CTRL | Qt::Key_V));
    newCommand(edit, "Mins", QStringLiteral("Вставить"), [this] {
        if (const auto r = InsertAtSelection(book()); r.box)
            platform::ui::showBox(*r.box);
    }, QKeySequence(Qt::CTRL | Qt::Key_I));
    newCommand(edit, "Mdel", QStringLiteral("Удалить"), [this] {
        if (const auto r = DeleteAtSelection(book()); r.box)
            platform::ui::showBox(*r.box);
    }, QKeySequence(Qt::CTRL | Qt::Key_D));
    QMenu *clear = edit->addMenu(QStringLiteral("Очистить"));
    newCommand(clear, "MclearAll", QStringLiteral("Все"), [this] { Book->EditClear(sheet::kClearAll); });
    newCommand(clear, "MclearValue", QStringLiteral("Значения   Del"), [this] { Book->EditClear(sheet::kClearValues); });
    newCommand(clear, "MclearFormats", QStringLiteral("Формат"), [this] { Book->EditClear(sheet::kClearFormats); });
    // The blank command of the report table has nothing to do in a protocol.
    newCommand(edit, "mBlank", QStringLiteral("Бланк (удалить значения)"), [] {});
    newCommand(edit, "Mfind", QStringLiteral("Найти"), [this] { Book->FindDlg(); }, QKeySequence(Qt::CTRL | Qt::Key_F));
    newCommand(edit, "Mreplace", QStringLiteral("Заменить"), [this] { Book->ReplaceDlg(); },
               QKeySequence(Qt::CTRL | Qt::Key_R));

    QMenu *format = menus->addMenu(QStringLiteral("Формат"));
    newCommand(format, "MfCell", QStringLiteral("Ячейки"), [this] { RunCellFormatDialog(book(), this); });
    newCommand(format, "MrowH", QStringLiteral("Высота"), [this] { RunCellSizeDialog(book(), QStringLiteral("MrowH"), this); });
    newCommand(format, "McolW", QStringLiteral("Ширина"), [this] { RunCellSizeDialog(book(), QStringLiteral("McolW"), this); });
    newCommand(format, "MrowHavto", QStringLiteral("Автоподбор высоты"), [this] { Book->FitRowHeights(); });
    newCommand(format, "McolWavto", QStringLiteral("Автоподбор ширины"), [this] { Book->FitColWidths(); });
    newCommand(format, "MlockSh", QStringLiteral("Защита листа"), [this] {
        // A checkable action toggles before its handler runs, so isChecked() is already the state
        // the user asked for.
        book().SetEnableProtection(action(QStringLiteral("MlockSh"))->isChecked());
    })->setCheckable(true);
    newCommand(format, "MFont", QStringLiteral("Шрифт"), [this] { FontClick(); });
    newCommand(format, "MBorder", QStringLiteral("Границы"), [this] { Book->BorderDlg(); });
    newCommand(format, "Mpattern", QStringLiteral("Цвет заливки"), [this] { Book->FillDlg(); });
    // The third member is the workbook's alignment code: 2 left, 3 centre, 4 right. syncFormat
    // compares HAlign() with the same codes, so the two places must agree.
    for (const auto &[name, text, kind] : {std::tuple{"Mleft", "Влево", 2}, {"Mright", "Вправо", 4},
                                           {"Mcenter", "По центру", 3}}) {
        // Copies are captured because a lambda cannot capture structured bindings before C++20,
        // and because the handler outlives the loop.
        const int value = kind;
        const QString actionName = QString::fromLatin1(name);
        newCommand(format, name, QString::fromUtf8(text), [this, value, actionName] {
            m_formatBar->HorizontalAlign(value, action(actionName)->isChecked());
        })->setCheckable(true);
    }
    for (const auto &[name, text, kind] : {std::tuple{"imUp", "Вверх", 1}, {"imDown", "Вниз", 3}}) {
        const int value = kind;
        newCommand(format, name, QString::fromUtf8(text), [this, value] { VerticalAlign(value); })->setCheckable(true);
    }
    newCommand(format, "MwordW", QStringLiteral("Перенос"), [this] {
        // The new state is taken from the workbook, not from the tick; syncFormat then sets the
        // tick to match the cell.
        book().SetWordWrap(!book().WordWrap());
        syncFormat();
    })->setCheckable(true);

    QMenu *view = menus->addMenu(QStringLiteral("Вид"));
    newCommand(view, "ViewBord", QStringLiteral("Показать бордюр"), [this] {
        const bool on = action(QStringLiteral("ViewBord"))->isChecked();
        book().SetShowRowHeading(on);
        book().SetShowColHeading(on);
    })->setCheckable(true);
    newCommand(view, "Freez", QStringLiteral("Заморозить"), [this] {
        Workbook &b = book();
        // Either kind of fixed area counts as frozen, and the command then releases both.
        // Otherwise everything above and left of the selection is fixed: a selection starting at
        // row 5, column 3 fixes 4 rows and 2 columns, and one starting at 1:1 fixes nothing.
        if (b.FixedRows() > 0 || b.FixedCols() > 0) {
            b.SetFixedRows(0);
            b.SetFixedCols(0);
        } else {
            b.SetFixedRows(b.SelStartRow() - 1);
            b.SetFixedCols(b.SelStartCol() - 1);
        }
    })->setCheckable(true);
    // Loading a block or pressing sbRazmetka changes these states without touching the two
    // actions, so their ticks are taken from the workbook just before the menu appears.
    connect(view, &QMenu::aboutToShow, this, [this] {
        action(QStringLiteral("Freez"))->setChecked(book().FixedRows() > 0 || book().FixedCols() > 0);
        action(QStringLiteral("ViewBord"))->setChecked(book().ShowRowHeading());
    });
    newCommand(view, "MPageParts", QStringLiteral("Разметка страницы"), [this] {
        book().SetRowPageBreak(book().ActiveRow(), action(QStringLiteral("MPageParts"))->isChecked());
    })->setCheckable(true);

    const auto tool = [&](QAction *a) { tools->addAction(a); };
    tool(save);
    tool(newCommand(nullptr, "sbLoadPattern", QStringLiteral("Загрузить шаблон осмотра"), [this] { LoadTemplateClick(); }));
    tool(newCommand(nullptr, "sbHist", QStringLiteral("Список листов"), [this] { HistoryClick(); }));
    tool(newCommand(nullptr, "sbPicture", QStringLiteral("Загрузить картинку"), [this] {
        const auto path = ui::openFile(QStringLiteral("Взять изображение BMP"), QString(),
                                       QStringLiteral("BMP|*.bmp|PNG|*.png"));
        if (path)
            InsertPicture(*path);
    }));
    tool(newCommand(nullptr, "sbRazmetka", QStringLiteral("Разметка строк и колонок"), [this] {
        book().SetShowRowHeading(!book().ShowRowHeading());
        book().SetShowColHeading(!book().ShowColHeading());
    }));
    QAction *bold = newCommand(nullptr, "sbBoldMark", QStringLiteral("Выделить жирным"), [this] { BoldMarkClick(); },
                               QKeySequence(Qt::Key_F5));
    tool(bold);
    // Hiding alone would leave the command's state to chance elsewhere, so it is disabled too;
    // BoldMarkClick tests the same mode once more.
    bold->setVisible(m_keys.mode == ProtocolCallCard);
    bold->setEnabled(m_keys.mode == ProtocolCallCard);
    tool(action(QStringLiteral("imProsm")));
    tool(newCommand(nullptr, "SBprt", QStringLiteral("Печать "), [this] {
        // The toolbar button passes ShowPrintSetup, while the menu command of the same caption
        // passes false.
        TTableF1FM::PrintSheet(*Book, ShowPrintSetup);
    }));
    for (const char *name : {"Mcut", "Mcopy", "Mpaste"})
        tool(action(QString::fromLatin1(name)));

    // The history of the patient's protocols, over the workbook at the right.
    m_historyPanel = new QWidget(this);
    m_historyPanel->setObjectName(QStringLiteral("pnHist"));
    auto *histLayout = new QVBoxLayout(m_historyPanel);
    histLayout->setContentsMargins(0, 0, 0, 0);
    dbgHist = new ui::DataGrid(m_historyPanel);
    dbgHist->setObjectName(QStringLiteral("dbgHist"));
    dbgHist->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgHist->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The filter gives Escape pressed in the grid its own meaning: it closes the panel and leaves
    // the dialog open.
    dbgHist->installEventFilter(this);
    histLayout->addWidget(dbgHist);
    m_historyPanel->resize(200, 300);
    m_historyPanel->hide();
    connect(dbgHist, &QAbstractItemView::clicked, this, [this] { HistoryRowChosen(); });

    connect(Book, &SheetView::DblClick, this, [this](int row, int col) { BookDblClick(row, col); });
    connect(Book, &SheetView::SelChange, this, [this] { BookSelChange(); });
    // EndEdit merely records the cell. The marker is processed in BookSelChange, and BookKeyUp
    // then uses the recorded row, so the three handlers depend on events arriving in that order.
    connect(Book, &SheetView::EndEdit, this, [this](const QString &, bool &) { BookEndEdit(); });
    connect(Book, &SheetView::CancelEdit, this, [this] { Book->SetAllowArrows(true); });
    connect(Book, &SheetView::KeyDown, this, [this](int &key, Qt::KeyboardModifiers modifiers) { BookKeyDown(key, modifiers); });
    connect(Book, &SheetView::KeyUp, this, [this](int key, Qt::KeyboardModifiers) { BookKeyUp(key); });
    connect(Book, &SheetView::MouseUp, this, [this] {
        // While the page layout command is ticked, the page break marks are set again after each
        // mouse release, using the printer's current page size.
        if (action(QStringLiteral("MPageParts"))->isChecked())
            SetPageBreakMarks(book(), Book->PrinterPageSize());
    });
}

// ---- loading -------------------------------------------------------------------

bool TfmEHealth::readBlock(const QByteArray &block, bool newWhenEmpty)
{
    QString error;
    // A failed read shows its message and returns false before the editor's state below is
    // changed; callers that go on to adjust the view test this result.
    if (!ReadProtocolBlock(book(), block, newWhenEmpty, &error)) {
        ui::error(error);
        return false;
    }
    // An edit still waiting for the next selection change belonged to the former contents. Without
    // this reset BookSelChange would normalise that cell in the newly read workbook.
    m_cellEdited = false;
    book().SetShowTabs(false);
    ReadLayout(book());
    return true;
}

// Chooses the source by document mode and records the record's id and the value read in m_keys,
// which SaveClick later passes on. Without a data module nothing is loaded.
void TfmEHealth::load()
{
    TDatamod *dm = Datamod;
    if (!dm)
        return;
    Workbook &b = book();
    switch (ProtocolDocumentMode(m_keys.mode)) {
    case ProtocolTemplate: {
        ClientDataSet *templates = dm->dataSet(QStringLiteral("FcdsDHPaterns"));
        if (templates && templates->Active() && !templates->IsEmpty()) {
            m_keys.templateId = templates->FieldByName(QStringLiteral("ID_DH_PATTERNS")).AsInteger();
            m_keys.read = templates->FieldByName(QStringLiteral("PATTERN_BLOB")).Value();
            readBlock(templates->FieldByName(QStringLiteral("PATTERN_BLOB")).AsBytes(), true);
        } else {
            NewProtocolWorkbook(b);
        }
        break;
    }
    case ProtocolCallCard: {
        ClientDataSet *calls = dm->FcdsSMPCalls;
        if (!calls || !calls->Active() || calls->IsEmpty())
            break;
        m_keys.callId = calls->FieldByName(QStringLiteral("ID_SMP_CALLS")).AsInteger();
        const int patient = calls->FieldByName(QStringLiteral("PATIENT_ID")).AsInteger();
        // The current patient is switched only when the call names one, with an id above 0, and
        // that patient is not already current with a row present.
        if (patient > 0 && !(currentPatient().RowOf(*dm).Has() && currentPatient().Key() == patient))
            MakePatientCurrent(*dm, patient);
        // Making a patient current may move the calls dataset, so the row is found again by the id
        // taken earlier. CALL_NUMBER is read from this row further down.
        calls->Locate(QStringLiteral("ID_SMP_CALLS"), m_keys.callId);
        QByteArray card;
        try {
            // The card is fetched from the table by its key, not from the calls dataset, so the
            // block is as the database holds it now.
            m_keys.read =
                dm->SQLConnection1.scalar(QStringLiteral("select T1.FORMA_BLOB from SMP_CALLS T1 where T1.ID_SMP_CALLS = :P_ID"),
                                          {{QStringLiteral("P_ID"), m_keys.callId}});
            card = m_keys.read.toByteArray();
        } catch (const platform::db::Error &e) {
            ui::error(kReadFailure + QStringLiteral("\r\r") + e.kindName() + QStringLiteral("  ") + e.message());
        }
        // A call without a stored card starts from the template whose KOD_PROFESSION equals
        // kCallCardSpeciality. The template dataset is opened here if nobody has opened it yet.
        if (card.isEmpty()) {
            ClientDataSet *templates = dm->dataSet(QStringLiteral("FcdsDHPaterns"));
            if (templates) {
                try {
                    if (!templates->Active())
                        templates->Open();
                    if (templates->Locate(QStringLiteral("KOD_PROFESSION"), kCallCardSpeciality))
                        readBlock(templates->FieldByName(QStringLiteral("PATTERN_BLOB")).AsBytes(), false);
                } catch (const platform::db::Error &e) {
                    ui::error(e.kindName() + QStringLiteral("  ") + e.message());
                }
            }
        } else if (readBlock(card, false)) {
            b.SetShowRowHeading(false);
            b.SetShowColHeading(false);
        }
        const auto callText = m_call.openerText;
        // The call's own cells are written after the block has been read, since reading a block
        // would overwrite them.
        WriteCallCardCells(*dm, b, callText, calls->FieldByName(QStringLiteral("CALL_NUMBER")).Value());
        b.SetShowRowHeading(false);
        b.SetShowColHeading(false);
        break;
    }
    case ProtocolService: {
        ClientDataSet *services = dm->cdsServ;
        if (!services || !services->Active() || services->IsEmpty()) {
            NewProtocolWorkbook(b);
            break;
        }
        m_keys.serviceId = services->FieldByName(QStringLiteral("IDS")).AsInteger();
        QByteArray opis;
        // Tells a failed query from a protocol that is merely empty. After a failure opis is empty
        // as well, and reading it with newWhenEmpty set would treat the service as having no
        // protocol.
        bool readOk = true;
        try {
            m_keys.read = dm->SQLConnection1.scalar(QStringLiteral("select OPIS from SERVICES where IDS = :P_ID"),
                                                    {{QStringLiteral("P_ID"), m_keys.serviceId}});
            opis = m_keys.read.toByteArray();
        } catch (const platform::db::Error &e) {
            readOk = false;
            ui::error(kReadFailure + QStringLiteral("\r\r") + e.kindName() + QStringLiteral("  ") + e.message());
        }
        if (readOk)
            readBlock(opis, true);
        b.SetShowRowHeading(false);
        b.SetShowColHeading(false);
        break;
    }
    // Modes that map to none of the cases above are handled as a visit.
    default:
        afterVisitLoad();
        break;
    }
}

// Loads the protocol of the current visit and the list of the patient's earlier ones. The history
// opens first, then the visit's own block; an error in either is shown and the window still opens,
// with whatever was read so far.
void TfmEHealth::afterVisitLoad()
{
    TDatamod *dm = Datamod;
    Workbook &b = book();
    ClientDataSet *visit = dm->cdsVisit;
    // Without a current visit the id is 0, and the query for the stored block runs with that 0.
    const int idv = visit && visit->Active() && !visit->IsEmpty() ? visit->FieldByName(QStringLiteral("F_ID")).AsInteger() : 0;
    const int idp = currentPatient().Key();
    m_history = std::make_unique<ClientDataSet>();
    m_history->setObjectName(QStringLiteral("cdsDHHistory"));
    m_history->SetConnection(&dm->SQLConnection1);
    // The left join keeps visits whose PROF has no match in PROFESSION_GET; their NAME_PROF is
    // null. The newest visit comes first, and TABT is fetched with each row so that choosing one
    // needs no further query.
    m_history->SetCommandText(
        QStringLiteral("select V.IDV, V.DATE_VISIT, V.IDP, V.TIP, V.TABT, V.PROF, P.F_NAME as NAME_PROF from VISIT_EH V "
                       "left join PROFESSION_GET P on P.F_KOD = V.PROF where V.IDP=:P_IDP ORDER BY V.DATE_VISIT DESC"));
    QByteArray stored;
    m_keys.read = QVariant();
    try {
        m_history->Params().ParamByName(QStringLiteral("P_IDP")).SetAsInteger(idp);
        m_history->Open();
        ClientDataSet *one = dm->dataSet(QStringLiteral("cdsOneTable"));
        // cdsOneTable is shared through the data module and may still be open for another visit,
        // so it is closed before its parameter changes.
        one->Close();
        one->Params().ParamByName(QStringLiteral("P_IDV")).SetAsInteger(idv);
        one->Open();
        if (!one->IsEmpty()) {
            m_keys.read = one->FieldByName(QStringLiteral("TABT")).Value();
            stored = m_keys.read.toByteArray();
        }
    } catch (const platform::db::Error &e) {
        ui::error(e.kindName() + QStringLiteral("  ") + e.message());
    }
    // If opening the history failed, the dataset is not active and the button stays disabled, the
    // same as for a patient with no visits.
    action(QStringLiteral("sbHist"))->setEnabled(m_history->Active() && !m_history->IsEmpty());
    dbgHist->setDataSet(m_history.get());
    dbgHist->gridModel()->setColumns({{QStringLiteral("DATE_VISIT"), QStringLiteral("Дата"), 74},
                                      {QStringLiteral("NAME_PROF"), QStringLiteral("Специальность"), 100}});
    // Equal ids mean that the workbook shows the protocol being edited, which is the condition for
    // saving a visit. Choosing a history row changes m_shownVisitId alone.
    m_editedVisitId = m_shownVisitId = idv;
    readBlock(stored, true);
    b.SetTopRow(99);
    b.SetLeftCol(SideColumnCount);
    b.SetShowRowHeading(false);
    b.SetShowColHeading(false);
    b.SetShowGridLines(false);
    b.SetActiveCell(99, 4);
    // The shared position is set by hand to the cell just activated, so it holds even if no
    // selection event arrives during loading.
    CurrentRow = 99;
    CurrentCol = 4;
    // The tick is cleared only if rows 21 and 11 are both hidden; one of them visible is enough to
    // set it.
    action(QStringLiteral("ShowSText"))->setChecked(!(b.RowHidden(21) && b.RowHidden(11)));
    updateSaveEnabling();
}

void TfmEHealth::fillHeader()
{
    if (Datamod)
        FillPatientHeader(*Datamod, book());
}

// Runs after the constructor has loaded the workbook, so the patient header goes into the loaded
// contents and the view settings override those the block brought with it.
void TfmEHealth::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Workbook &b = book();
    b.SetShowTabs(false);
    // The window keeps its x, starts at y = 1 and is 680 wide. An available screen height of 1040
    // gives a height of 1015.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(x(), 1, 680, screen->availableGeometry().height() - 25);
    b.SetShowGridLines(false);
    b.SetShowRowHeading(false);
    b.SetShowColHeading(false);
    fillHeader();
    Book->setFocus();
}

// ---- saving and closing ------------------------------------------------------------

bool TfmEHealth::SaveAvailable() const
{
    // Outside visits saving is possible at any time. For a visit, with visit 10 being edited and
    // visit 7 chosen from the history, it is off, which keeps the old contents from being stored
    // under visit 10.
    return ProtocolDocumentMode(m_keys.mode) != ProtocolVisit || m_shownVisitId == m_editedVisitId;
}

void TfmEHealth::updateSaveEnabling()
{
    const bool on = SaveAvailable();
    // The toolbar holds this same action, so the menu item, the button and Ctrl+S are switched
    // together.
    action(QStringLiteral("imSave"))->setEnabled(on);
}

// Returns true only after the block has been stored. closeEvent relies on this to decide whether
// the window may go.
bool TfmEHealth::SaveClick()
{
    // Tested here as well, because closeEvent calls this method directly and not through the
    // action.
    if (!SaveAvailable() || !Datamod)
        return false;
    const QByteArray block = book().WriteToBlob();
    try {
        SaveProtocolBlock(*Datamod, m_keys, block);
    } catch (const platform::db::Error &e) {
        ui::error(platform::db::errorText(QString(), e, {QString(), QStringLiteral("  ")}));
        return false;
    }
    // Remembered only after success; closeEvent compares the workbook with it to see whether
    // anything changed since.
    m_savedBlock = block;
    return true;
}

// QDialog calls reject() for Escape. Sending it to EscapeKey closes the history panel first and
// otherwise goes through close(), so the save question cannot be bypassed this way.
void TfmEHealth::reject() { EscapeKey(); }

// The base closeEvent is not called: it would call reject(), which leads back to close(). The
// event is therefore accepted here and the dialog finished directly.
void TfmEHealth::closeEvent(QCloseEvent *event)
{
    // A protocol just saved, with no cell open in the editor, has nothing to ask about.
    const bool saved = !m_savedBlock.isEmpty() && !Book->IsCellEditing() && book().WriteToBlob() == m_savedBlock;
    // The question needs three things: the user's right to edit reports, a document that can be
    // saved now, and contents not known to equal the last save. "No" goes straight on to closing.
    const bool ask = CurrentUser.REPORTS_EDIT && SaveAvailable() && !saved;
    if (ask) {
        const auto answer = ui::askYesNoCancel(kSaveQuestion);
        if (answer == ui::MessageButton::Cancel) {
            event->ignore();
            return;
        }
        // A failed save keeps the window and the user's work open.
        if (answer == ui::MessageButton::Yes && !SaveClick()) {
            event->ignore();
            return;
        }
    }
    // From here on resizeEvent leaves the history panel alone.
    m_closing = true;
    if (m_history)
        m_history->Close();
    // Leaving the stack now, not in the destructor, makes the editor beneath current before exec()
    // returns.
    leaveTarget();
    event->accept();
    // Ends the exec() loop in OpenProtocolEditor. The result is Accepted whether or not anything
    // was saved.
    QDialog::done(QDialog::Accepted);
}

void TfmEHealth::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Keeps the panel 25 pixels from the right edge: a window 680 wide and a panel 200 wide give x
    // = 455. Resizes before the panel exists or during closing are passed over.
    if (!m_closing && m_historyPanel)
        m_historyPanel->move(width() - m_historyPanel->width() - 25, 60);
}

// ---- history -------------------------------------------------------------------------

bool TfmEHealth::HistoryShown() const { return m_historyPanel->isVisible(); }

// Works as a switch: a second click hides the panel. Focus goes to the grid, where the event
// filter catches Escape.
void TfmEHealth::HistoryClick()
{
    if (m_historyPanel->isVisible()) {
        m_historyPanel->hide();
        return;
    }
    m_historyPanel->move(width() - m_historyPanel->width() - 25, 60);
    m_historyPanel->show();
    m_historyPanel->raise();
    dbgHist->setFocus();
}

void TfmEHealth::HistoryRowChosen()
{
    if (!m_history || !m_history->Active() || m_history->IsEmpty())
        return;
    // The shown id changes before the block is read, so Save is already off when another visit's
    // contents appear, and on again when the edited visit is chosen.
    m_shownVisitId = m_history->FieldByName(QStringLiteral("IDV")).AsInteger();
    updateSaveEnabling();
    const QByteArray block = m_history->FieldByName(QStringLiteral("TABT")).AsBytes();
    if (!block.isEmpty())
        readBlock(block, false);
}

// Escape has two steps: it hides an open history panel first, and closes the window when there is
// none.
void TfmEHealth::EscapeKey()
{
    if (m_historyPanel->isVisible())
        m_historyPanel->hide();
    else
        close();
}

bool TfmEHealth::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == dbgHist && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        m_historyPanel->hide();
        // Returning true stops the key here; passed on, it could reach the dialog and be handled a
        // second time.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ---- templates -------------------------------------------------------------------------

void TfmEHealth::LoadTemplateClick()
{
    // The mode is changed before the list is constructed and stays so until this method returns.
    const int mode = ProtocolMode;
    ProtocolMode = ProtocolChooseTemplate;
    ClientDataSet *templates = Datamod ? Datamod->dataSet(QStringLiteral("FcdsDHPaterns")) : nullptr;
    // Declared before the list, so it runs after the list is destroyed. It covers each return
    // below, and the dataset stays open until the block has been taken from it.
    auto restore = qScopeGuard([&] {
        if (templates)
            templates->Close();
        ProtocolMode = mode;
    });
    TDHPatternsFM list(this, this);
    if (list.exec() != QDialog::Accepted || !templates || !templates->Active() || templates->IsEmpty())
        return;
    const QByteArray block = templates->FieldByName(QStringLiteral("PATTERN_BLOB")).AsBytes();
    if (block.isEmpty()) {
        ui::information(QStringLiteral("Шаблон отсутствует!"));
        return;
    }
    if (readBlock(block, false)) {
        book().SetShowGridLines(false);
        // The template's block brings its own header rows, so the patient's header is filled in
        // again.
        fillHeader();
    }
}

void TfmEHealth::StoreAsTemplateClick()
{
    ProtocolMode = ProtocolStoreTemplate;
    // Restores the editor's own mode even if the list throws, since ProtocolMode is shared with
    // the other windows.
    auto restore = qScopeGuard([this] { ProtocolMode = m_keys.mode; });
    TDHPatternsFM list(this, this);
    list.exec();
}

// ---- markers ---------------------------------------------------------------------------

void TfmEHealth::BookEndEdit()
{
    // The cell's position is kept because the selection has usually moved on by the time
    // BookSelChange and BookKeyUp deal with the edit.
    m_cellEdited = true;
    m_editRow = book().ActiveRow();
    m_editCol = book().ActiveCol();
}

// Follows the active cell into CurrentRow and CurrentCol and finishes a pending edit. The status
// line shows, for example, "99:4   Параметры", where column 4 equals SideColumnCount; columns
// further right are labelled as values.
void TfmEHealth::BookSelChange()
{
    Workbook &b = book();
    m_formatBar->HideBorderPanel();
    CurrentRow = b.ActiveRow();
    CurrentCol = b.ActiveCol();
    m_status->setText(QString::number(CurrentRow) + QLatin1Char(':') + QString::number(CurrentCol)
                      + (CurrentCol == SideColumnCount   ? QStringLiteral("   Параметры")
                         : CurrentCol > SideColumnCount ? QStringLiteral("   Значения параметров")
                                                         : QString()));
    if (m_cellEdited) {
        // Selection events are switched off while the marker is normalised, so changes made there
        // cannot enter this handler again. m_editEnded tells BookKeyUp that the key ended an edit.
        Book->SetDoSelChange(false);
        m_cellEdited = false;
        m_editEnded = true;
        NormaliseMarker(b, m_editRow, m_editCol);
        Book->SetDoSelChange(true);
    }
    syncFormat();
}

// Takes the ticks from the active cell. setChecked does not emit triggered, so setting a tick here
// does not run its command.
void TfmEHealth::syncFormat()
{
    Workbook &b = book();
    m_formatBar->Sync();
    const int h = b.HAlign(), v = b.VAlign();
    action(QStringLiteral("Mleft"))->setChecked(h == 2);
    action(QStringLiteral("Mcenter"))->setChecked(h == 3);
    action(QStringLiteral("Mright"))->setChecked(h == 4);
    action(QStringLiteral("imUp"))->setChecked(v == 1);
    action(QStringLiteral("imDown"))->setChecked(v == 3);
    action(QStringLiteral("MwordW"))->setChecked(b.WordWrap());
}

// Codes are 1 top, 2 centre, 3 bottom. With the cell at 1, choosing "Вверх" gives 2, and
// syncFormat then clears both ticks.
void TfmEHealth::VerticalAlign(int align)
{
    Workbook &b = book();
    // Pressing the pressed one again centres.
    b.SetAlignment(b.HAlign(), b.WordWrap(), b.VAlign() == align ? 2 : align, 0);
    syncFormat();
}

void TfmEHealth::FontClick()
{
    Workbook &b = book();
    const sheet::FontInfo f = b.Font();
    QFont initial(f.name);
    // The workbook holds the size in twentieths of a point: 240 becomes 12, and 210, being 10.5,
    // is rounded to 11. The lower bound of 1 satisfies setPointSize, which needs a value above 0.
    initial.setPointSize(std::max(1, int(std::lround(f.size20 / 20.0))));
    initial.setBold(f.bold);
    initial.setItalic(f.italic);
    initial.setUnderline(f.underline);
    initial.setStrikeOut(f.strikeout);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, initial, this, QStringLiteral("Шрифт"), QFontDialog::DontUseNativeDialog);
    // The font dialog returns no colour, so the cell's present one is passed back; cancelling
    // leaves the cell as it was.
    if (ok)
        b.SetFont(chosen.family(), std::max(1, chosen.pointSize()), chosen.bold(), chosen.italic(), chosen.underline(),
                  chosen.strikeOut(), f.color, false, false);
    Book->setFocus();
}

// Setting key to 0 marks it as handled. F3 acts as a double click on the active cell and works
// with or without Ctrl, as does Escape; the rest needs Ctrl.
void TfmEHealth::BookKeyDown(int &key, Qt::KeyboardModifiers modifiers)
{
    Workbook &b = book();
    if (key == Qt::Key_F3) {
        key = 0;
        BookDblClick(b.ActiveRow(), b.ActiveCol());
        return;
    }
    if (key == Qt::Key_Escape) {
        key = 0;
        EscapeKey();
        return;
    }
    if (!(modifiers & Qt::ControlModifier))
        return;
    const int sheets = b.NumSheets();
    // Moves among the sheets before the last two. With 5 sheets, from sheet 1, 2 or 3, Ctrl+End
    // goes to sheet 3 and Ctrl+Home to sheet 1; on sheets 4 and 5, or with 3 sheets or fewer,
    // nothing happens.
    if ((key == Qt::Key_End || key == Qt::Key_Home) && sheets > 3 && b.Sheet() < sheets - 1) {
        b.SetSheet(key == Qt::Key_End ? sheets - 2 : 1);
        SelectCurrentOnly(b);
        key = 0;
    } else if (key == Qt::Key_F7) {
        // Ctrl+F7 brings back hidden parts: on the last sheet but one the columns after the side
        // columns, on the last sheet the rows below the head. Elsewhere the key is just used up.
        if (sheets > 1 && b.Sheet() == sheets - 1) {
            for (int c = SideColumnCount + 1; c <= b.LastCol(); ++c)
                if (b.ColHidden(c))
                    b.SetColHidden(c, false);
        } else if (b.Sheet() == sheets) {
            for (int r = LastHeadRow + 1; r <= b.LastRow(); ++r)
                if (b.RowHidden(r))
                    b.SetRowHidden(r, false);
        }
        key = 0;
    }
}

void TfmEHealth::BookKeyUp(int key)
{
    // The report table's code cells of the accompanying text and title rows,
    // which only a workbook with table instances has.
    Workbook &b = book();
    if (b.Sheet() > InstanceCount(b))
        return;
    const int first = b.SelStartRow();
    const int col = b.SelStartCol();
    // The first visible title row, or FirstHeadRow when the title rows are all hidden.
    int title = FirstHeadRow;
    for (int r = FirstTitleRow; r < FirstHeadRow; ++r)
        if (!b.RowHidden(r)) {
            title = r;
            break;
        }
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    int row = first;
    if (enter) {
        // Enter has already moved the selection down, so the cell left behind is wanted. An edit
        // recorded in this column gives its exact row; otherwise it is the row above: now at 31
        // means 30.
        row = m_editEnded && m_editCol == col ? m_editRow : first - 1;
        // Between the text rows and the title there may be hidden rows. If the first visible title
        // row were 95, the row above would be 94, and the limit brings it back to 90, the last
        // text row.
        if (first == FirstTitleRow || first == title)
            row = std::min(row, 90);
    }
    // The flag serves one key release, so a later Enter without an edit does not reuse the old
    // row.
    m_editEnded = false;
    // Rows 21 to 90 hold the accompanying text. Enter counts even when the selection has already
    // reached the title, because row then still refers to the text cell just left.
    if (row >= 21 && row <= 90 && (first < title || enter)) {
        if (enter)
            ClearCodeOnOtherInstances(b, row, col);
        SetSText(b, row, col);
        return;
    }
    if (first >= FirstTitleRow && first <= FirstHeadRow)
        RefreshTitleCodes(b);
}

// In the side columns a double click chooses what the row is about; further right it fills in the
// value, guided by what columns 1 and 2 of that row hold.
void TfmEHealth::BookDblClick(int row, int col)
{
    TDatamod *dm = Datamod;
    if (!dm)
        return;
    Workbook &b = book();
    if (col <= SideColumnCount) {
        const auto pick = registry().Link(links::PickThesaurusSection);
        if (!pick)
            return;
        if (const std::optional<links::ThesaurusSectionPick> section = pick(this); section && section->code != 0) {
            // Column 1 gets the code and column 2 the type, which a later double click in a value
            // column reads back. A cancelled choice or a code of 0 leaves the row unchanged.
            b.SetNumberRC(row, 1, section->code);
            b.SetNumberRC(row, 2, section->type);
            b.SetTextRC(row, SideColumnCount, section->name);
        }
        return;
    }
    const int mode = ProtocolDocumentMode(ProtocolMode);
    const auto marker = [&] { return b.TextRC(row, 1); };
    // Texts come from the opener's controls by name through callbacks; a callback that was not
    // supplied gives an empty string.
    const auto visitText = [&](const char *control) {
        return m_call.visitText ? m_call.visitText(QString::fromLatin1(control)) : QString();
    };
    const auto openerText = [&](const char *control) {
        return m_call.openerText ? m_call.openerText(QString::fromLatin1(control)) : QString();
    };
    const auto dateOf = [](ClientDataSet *ds, const char *name) {
        return ds && ds->Active() && !ds->IsEmpty() ? ds->FieldByName(QString::fromLatin1(name)).AsString() : QString();
    };
    // Column 1 may hold a marker word in place of a code. The tests below stand side by side
    // without else, but the marker is one text, so at most one of them matches.
    if (marker() == QStringLiteral("ДАТА")) {
        if (mode == ProtocolVisit)
            b.SetTextRC(row, col, dateOf(dm->cdsVisit, "F_DATE_VISIT"));
        else if (mode == ProtocolService)
            b.SetTextRC(row, col, dateOf(dm->cdsServ, "DATEN"));
    }
    if (marker() == QStringLiteral("ВРАЧ")) {
        if (mode == ProtocolVisit)
            b.SetTextRC(row, col, visitText("laDoctorFamily"));
        else if (mode == ProtocolService)
            b.SetTextRC(row, col, openerText("ledKodvr:hint"));
    }
    // The callback is tested here because without it the fixed captions alone would be written
    // over the cell.
    if (marker() == QStringLiteral("НАПРАВЛЕНИЕ") && m_call.visitText)
        b.SetTextRC(row, col, visitText("laNameAnotherLPU") + QStringLiteral(", Отделение: ") + visitText("edOtdel:hint")
                                  + QStringLiteral(", номер: ") + visitText("edNapr"));
    if (marker() == QStringLiteral("ДИАГНОЗ")) {
        if (mode == ProtocolVisit)
            b.SetTextRC(row, col, visitText("edMainMKB") + QLatin1Char(' ') + visitText("laNameMainMKB"));
        else if (mode == ProtocolService)
            b.SetTextRC(row, col, openerText("medKodMKB") + QLatin1Char(' ') + openerText("laMKB"));
    }
    if (marker() == QStringLiteral("УСЛУГА") && mode == ProtocolService)
        b.SetTextRC(row, col, openerText("lbNameUsl"));
    if (marker() == QStringLiteral("ЛС")) {
        b.SetTextRC(row, col, QString());
        b.SetTextRC(row, col, VisitPrescriptions(*dm));
    }
    if (marker() == QStringLiteral("СОПУТСТВУЮЩИЙ") && m_call.visitText)
        b.SetTextRC(row, col, AccompanyingDiagnoses(*dm, visitText("edMainMKB")));

    // Type 1 asks for typing by hand, a larger one opens the value choice with the code from
    // column 1, and 0 does nothing more.
    const int type = static_cast<int>(b.NumberRC(row, 2));
    if (type == 1) {
        ui::information(QStringLiteral("Введите значение вручную!"));
    } else if (type > 1) {
        const auto select = registry().Link(links::SelectThesaurusValues);
        QString text;
        // The cell is written only if the choice was confirmed, so cancelling keeps its text.
        if (select && select(static_cast<int>(b.NumberRC(row, 1)), text))
            b.SetTextRC(row, col, text);
    }
}

void TfmEHealth::BoldMarkClick()
{
    if (m_keys.mode != ProtocolCallCard)
        return;
    Workbook &b = book();
    const sheet::FontInfo f = b.Font();
    // Only the bold flag is inverted; the other font properties are passed back as read, since
    // SetFont takes the full set.
    b.SetFont(f.name, qRound(f.size20 / 20.0), !f.bold, f.italic, f.underline, f.strikeout, f.color, f.outline, f.shadow);
}

bool TfmEHealth::InsertPicture(const QString &path)
{
    QImage image;
    if (!image.load(path)) {
        ui::error(QStringLiteral("Не удалось загрузить изображение из файла ") + path);
        return false;
    }
    // The image is encoded again in memory, so a BMP and a PNG file both reach the workbook as
    // PNG.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    Workbook &b = book();
    const int row = b.ActiveRow(), col = b.ActiveCol();
    // The picture's own size in cells, from the column widths and row heights.
    double x2 = col, y2 = row;
    // Walks the columns until the width is used up. From column 4 with columns of 2048, that is
    // 2048 / 256 * 7 + 5 = 61 pixels, an image 100 wide fills one and 39 / 61 of the next, so x2
    // is 5.64. The break skips the loop's own increment.
    for (double left = image.width(); left > 0; x2 += 1) {
        const double cell = std::max(1.0, b.ColWidth(static_cast<int>(x2)) / 256.0 * 7 + 5);
        if (left < cell) {
            x2 += left / cell;
            break;
        }
        left -= cell;
    }
    for (double left = image.height(); left > 0; y2 += 1) {
        // Height divided by 15 gives pixels: rows of 300 are 20 high, so an image 50 high from row
        // 10 ends at 12.5. A row of height 0 counts as one pixel, so that the loop still advances.
        const double cell = std::max(1.0, b.RowHeight(static_cast<int>(y2)) / 15.0);
        if (left < cell) {
            y2 += left / cell;
            break;
        }
        left -= cell;
    }
    return b.ObjCreatePicture(col, row, x2, y2, png, QStringLiteral("png")) > 0;
}

// ---- workbook commands -----------------------------------------------------------------

void TfmEHealth::AccompanyingTextClick()
{
    Workbook &b = book();
    QAction *item = action(QStringLiteral("ShowSText"));
    // The action has already toggled its tick.
    const bool wasTicked = !item->isChecked();
    const int current = b.Sheet(), last = b.NumSheets();
    // The other sheets join the selection for the row change and are released after it, so later
    // commands do not reach them. The last sheet stays out, as it holds the row count.
    for (int s = 1; s <= last; ++s)
        if (s != current && s != last)
            b.SetSheetSelected(s, true);
    if (wasTicked) {
        item->setChecked(false);
        b.SetRowHidden(21, 90, true);
    } else {
        item->setChecked(true);
        // An unset count reads as 0 and is replaced by 2. The range is inclusive, so a count of 2
        // shows rows 21 to 23.
        if (b.NumberSRC(last, 3, 1) == 0)
            b.SetNumberSRC(last, 3, 1, 2);
        const int count = static_cast<int>(b.NumberSRC(last, 3, 1));
        b.SetRowHidden(21, 21 + count, false);
    }
    for (int s = 1; s <= last; ++s)
        if (s != current)
            b.SetSheetSelected(s, false);
}

void TfmEHealth::SaveAsClick()
{
    const QString filters = QStringLiteral(
        "Ведрис 3.5 (*.VTS)|*.VTS|MS Excel 97/2000 (*.XLS)|*.XLS|Текст с разделителями (*.TXT)|*.TXT|HTML|*.HTM");
    const auto path = ui::saveFile(QStringLiteral("Сохранить как внешний файл"), QString(), filters);
    if (!path)
        return;
    // The format follows the suffix of the chosen name: "a.xlsx" gives 2, "a.txt" gives 3, and a
    // name with no suffix or an unknown one gives 1.
    const QString suffix = QFileInfo(*path).suffix().toUpper();
    const int filter = suffix == QLatin1String("HTM") || suffix == QLatin1String("HTML") ? 4
                       : suffix == QLatin1String("TXT")                                    ? 3
                       : suffix == QLatin1String("XLS") || suffix == QLatin1String("XLSX") ? 2
                                                                                          : 1;
    SaveAsFile(*path, filter);
}

bool TfmEHealth::SaveAsFile(const QString &path, int filter)
{
    Workbook &b = book();
    // Moves the workbook to its first sheet before writing, and leaves it there.
    b.SetSheet(1);
    QString error;
    bool ok = false;
    if (filter == 4) {
        ok = WriteHtmlIndex(b, path, ReportCode, windowTitle(), QString(), &error);
    } else {
        // Indexed by filter: 1 gives 12, 2 gives 11, 3 gives 3. The clamp keeps the index within 1
        // to 3, so entry 0 merely fills the place.
        static const int types[] = {12, 12, 11, 3};
        const int type = types[std::clamp(filter, 1, 3)];
        ok = b.Write(WorkbookFilePath(path, type), type, &error);
    }
    if (!ok)
        ui::error(QStringLiteral("Невозможно создать файл"));
    return ok;
}

void TfmEHealth::OpenFileClick()
{
    const QString filters = QStringLiteral(
        "Ведрис 3.5 (*.vts)|*.vts|Ведрис 3.5 (*.xls)|*.xls|Excel97/2000 (*.xls)|*.xls|Текстовые файлы "
        "(*.txt,*prn,*.csv)|*.txt;*.prn;*.csv|dBase (*.dbf)|*.dbf|Лист Ведрис (*.vts)|*.vts|Лист Ведрис "
        "(*.xls)|*.xls|Excel 95 (*.xls)|*.xls");
    const auto path = ui::openFile(QStringLiteral("Открыть внешний файл-таблицу"), QString(), filters);
    if (!path)
        return;
    // The file is read into a separate workbook first and then carried over as a block, so the
    // view keeps its own Workbook object and a half-read file does not end up in it.
    Workbook scratch;
    int type = 0;
    QString error;
    if (!scratch.Read(*path, type, &error)) {
        ui::error(QStringLiteral("Ошибка при открытии. Возможен неверный формат"));
        NewProtocolWorkbook(book());
        return;
    }
    book().ReadFromBlob(scratch.WriteToBlob());
    book().SetShowTabs(false);
}

void TfmEHealth::PreviewClick()
{
    becomeTarget();
    Workbook &b = book();
    // As the report table: with the accompanying text shown the title rows
    // are hidden first (and stay hidden, as the protocol's preview leaves them).
    if (action(QStringLiteral("ShowSText"))->isChecked())
        b.SetRowHidden(FirstTitleRow, 99, true);
    const int S = SideColumnCount;
    // Finds the rightmost filled column from row 21 down. Each row is scanned only beyond the edge
    // found so far: with S = 4, rows ending at 7, 5 and 9 move it from 3 to 7, then to 9. An edge
    // still below S means nothing to print.
    int edge = S - 1;
    for (int r = 21; r <= b.LastRow(); ++r)
        for (int c = b.LastColForRow(r); c > edge && c >= S; --c)
            if (!b.TextRC(r, c).isEmpty()) {
                edge = c;
                break;
            }
    if (edge < S) {
        ui::information(QStringLiteral("Таблица пуста"));
        return;
    }
    b.SetSelection(21, S, std::max(21, b.LastRow()), edge);
    // The print area is taken from the selection, so the selection must be set just before; it is
    // then moved to the first cell under the head.
    b.SetPrintAreaFromSelection();
    b.SetSelection(LastHeadRow + 1, S, LastHeadRow + 1, S);
    TPreviewFM preview(this);
    preview.exec();
}

void TfmEHealth::PageSetupClick()
{
    becomeTarget();
    if (!m_pageDialog)
        m_pageDialog = new TPrintDlgFM(this);
    // The dialog is made once and kept, but the shared pointer is set at each opening, since
    // another window may have pointed it to its own.
    PrintDlgFM = m_pageDialog;
    // The click toggled the tick, and a second click would clear it, so it is set again at each
    // opening.
    action(QStringLiteral("imPageParam"))->setChecked(true);
    m_pageDialog->exec();
}

// ---- the opener ------------------------------------------------------------------------

namespace reports {

// Runs the editor modally and returns after it has closed. False means there was no data module to
// work with; true does not say that anything was saved.
bool OpenProtocolEditor(QWidget *owner, const links::ProtocolEditorCall &call)
{
    if (!Datamod)
        return false;
    const int previousMode = ProtocolMode;
    TfmEHealth *previous = fmEHealth;
    TfmEHealth editor(call, owner);
    editor.exec();
    // leaveTarget gives ProtocolMode the outer editor's own mode. If that editor was in a
    // temporary mode, such as choosing a template, the exact value is put back here.
    if (previous)
        ProtocolMode = previousMode;
    return true;
}

} // namespace reports
