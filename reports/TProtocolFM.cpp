/*
 * Runs a modal rich-text editor for protocols, with menus, a formatting toolbar, a ruler and a
 * status line. ShowProtocolWindow creates the window on first use, fills it and blocks until it
 * closes. Files pass through LoadFile and SaveFile, which clear the document's modified flag on
 * success; CheckFileSave reads that flag before another file is opened or the window closes.
 * Formatting runs both ways: buttons change the text through applyFormat, and cursor moves bring
 * the text's format back through updateToolbar, with m_updating keeping the second from setting
 * off the first.
 */
#include "reports/TProtocolFM.h"

#include "core/ProgramFolder.h"
#include "platform/print/Print.h"
#include "platform/rtf/Rtf.h"
#include "platform/text/WholeFile.h"
#include "platform/ui/Messages.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

// Holds the first window built, since the constructor sets it only while it is null. Its
// destructor resets it, after which the next window built takes its place.
TProtocolFM *ProtocolFM = nullptr;
// Filled from the application's arguments by the constructor only when still empty, so a list set
// beforehand is kept.
QStringList TProtocolFM::CommandLineArguments;

namespace {
// Descriptions and patterns alternate, separated by "|": a description comes first, then the
// pattern that belongs to it.
const QString kFilter = QStringLiteral(
    "Форматированный текст (*.RTF)|*.RTF|Только текст (*.TXT)|*.TXT|Все форматы (*.*)|*.*");
}

TProtocolFM::TProtocolFM(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ProtocolFM"));
    if (!ProtocolFM)
        ProtocolFM = this;
    if (CommandLineArguments.isEmpty() && QCoreApplication::instance())
        CommandLineArguments = QCoreApplication::arguments();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *menus = new QMenuBar(this);
    menus->setObjectName(QStringLiteral("MainMenu"));
    layout->setMenuBar(menus);
    // The actions may be set up before Editor exists, because their handlers reach it through
    // `this` when they run and not when they are connected. An empty key sequence leaves the
    // action without a shortcut.
    const auto item = [this](QMenu *menu, const char *name, const QString &text, const QKeySequence &keys,
                             std::function<void()> run) {
        QAction *a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        if (!keys.isEmpty())
            a->setShortcut(keys);
        connect(a, &QAction::triggered, this, [run] { run(); });
        return a;
    };
    QMenu *file = menus->addMenu(QStringLiteral("&Файл"));
    item(file, "FileNewItem", QStringLiteral("&Новый"), QKeySequence(Qt::CTRL | Qt::Key_N), [this] { FileNewItemClick(); });
    item(file, "FileOpenItem", QStringLiteral("&Открыть..."), QKeySequence(Qt::CTRL | Qt::Key_O),
         [this] { FileOpenItemClick(); });
    item(file, "FileSaveItem", QStringLiteral("&Сохранить"), QKeySequence(Qt::CTRL | Qt::Key_S),
         [this] { FileSaveItemClick(); });
    item(file, "FileSaveAsItem", QStringLiteral("Сохранить &как..."), {}, [this] { FileSaveAsItemClick(); });
    item(file, "FilePrintItem", QStringLiteral("&Печать"), QKeySequence(Qt::CTRL | Qt::Key_P),
         [this] { FilePrintItemClick(); });
    item(file, "FileExitItem", QStringLiteral("&Выход"), QKeySequence(Qt::ALT | Qt::Key_X), [this] { close(); });
    QMenu *edit = menus->addMenu(QStringLiteral("&Правка"));
    QAction *cutItem = item(edit, "EditCutItem", QStringLiteral("Вырезать"), QKeySequence(Qt::CTRL | Qt::Key_X),
                            [this] { Editor->cut(); });
    QAction *copyItem = item(edit, "EditCopyItem", QStringLiteral("Копировать"), QKeySequence(Qt::CTRL | Qt::Key_C),
                             [this] { Editor->copy(); });
    QAction *pasteItem = item(edit, "EditPasteItem", QStringLiteral("Вставить"), QKeySequence(Qt::CTRL | Qt::Key_V),
                              [this] { Editor->paste(); });
    item(edit, "miEditFont", QStringLiteral("&Шрифт..."), {}, [this] {
        // The font dialog of the platform, preset with the selection's font.
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, Editor->currentFont(), this);
        if (ok)
            applyFormat([&](QTextCharFormat &f) { f.setFont(chosen); });
    });

    auto *tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("ToolBar"));
    layout->addWidget(tools);
    // The hint has two parts around "|": "Открыть|Открыть файл" gives the label and tooltip
    // "Открыть" and the status tip "Открыть файл".
    const auto tool = [this, tools](const char *name, const QString &hint, std::function<void()> run,
                                    bool checkable = false) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        const QString shortHint = hint.section(QLatin1Char('|'), 0, 0);
        b->setText(shortHint);
        b->setToolTip(shortHint);
        b->setStatusTip(hint.section(QLatin1Char('|'), 1));
        b->setCheckable(checkable);
        connect(b, &QToolButton::clicked, this, [run] { run(); });
        tools->addWidget(b);
        return b;
    };
    tool("OpenButton", QStringLiteral("Открыть|Открыть файл"), [this] { FileOpenItemClick(); });
    tool("SaveButton", QStringLiteral("Сохранить|Сохранить файл"), [this] { FileSaveItemClick(); });
    tool("PrintButton", QStringLiteral("Печать|Печать протокола"), [this] { FilePrintItemClick(); });
    m_cut = tool("CutButton", QStringLiteral("Вырезать|Вырезать в буфер"), [this] { Editor->cut(); });
    m_copy = tool("CopyButton", QStringLiteral("Копировать|Копировать в буфер"), [this] { Editor->copy(); });
    m_paste = tool("PasteButton", QStringLiteral("Вставить|Вставить из буфера"), [this] { Editor->paste(); });
    FontName = new QComboBox(this);
    FontName->setObjectName(QStringLiteral("FontName"));
    QStringList families = QFontDatabase::families();
    families.sort();
    FontName->addItems(families);
    tools->addWidget(FontName);
    FontSize = new QSpinBox(this);
    FontSize->setObjectName(QStringLiteral("FontSize"));
    FontSize->setRange(1, 200);
    tools->addWidget(FontSize);
    m_bold = tool("SpeedButton3", QStringLiteral("Ж|Полужирный"), [this] {
        // A checkable button has already switched when clicked is sent, so isChecked() is the new
        // state to apply.
        applyFormat([this](QTextCharFormat &f) { f.setFontWeight(m_bold->isChecked() ? QFont::Bold : QFont::Normal); });
    }, true);
    m_italic = tool("SpeedButton2", QStringLiteral("К|Курсив"), [this] {
        applyFormat([this](QTextCharFormat &f) { f.setFontItalic(m_italic->isChecked()); });
    }, true);
    m_underline = tool("SpeedButton1", QStringLiteral("Ч|Подчеркнутый"), [this] {
        applyFormat([this](QTextCharFormat &f) { f.setFontUnderline(m_underline->isChecked()); });
    }, true);
    // updateToolbar runs after every click because the three buttons are not an exclusive group:
    // clicking the one already pressed would release it, and this presses it again from the
    // paragraph's real alignment.
    const auto align = [this](Qt::Alignment a) {
        if (!m_updating)
            Editor->setAlignment(a);
        updateToolbar();
    };
    m_left = tool("LeftAlign", QStringLiteral("Влево|По левому краю"), [=] { align(Qt::AlignLeft); }, true);
    m_center = tool("CenterAlign", QStringLiteral("Центр|По центру"), [=] { align(Qt::AlignHCenter); }, true);
    m_right = tool("RightAlign", QStringLiteral("Вправо|По правому краю"), [=] { align(Qt::AlignRight); }, true);
    m_bullets = tool("BulletsButton", QStringLiteral("Маркированный список|Маркированный список"), [this] {
        if (m_updating)
            return;
        QTextCursor c = Editor->textCursor();
        if (QTextList *list = c.currentList()) {
            QTextBlockFormat bf = c.blockFormat();
            list->remove(c.block());
            bf.setIndent(0);
            c.setBlockFormat(bf);
        } else {
            c.createList(QTextListFormat::ListDisc);
        }
    }, true);
    // textActivated reports choices made by the user and not setCurrentText, so filling the box
    // from updateToolbar does not come through here.
    connect(FontName, &QComboBox::textActivated, this, [this](const QString &family) {
        applyFormat([&](QTextCharFormat &f) { f.setFontFamilies({family}); });
    });
    // Connected after setRange, which lifts the initial 0 to 1 and signals it; connected earlier,
    // that signal would reach applyFormat before Editor is created. setValue signals as well,
    // which is why applyFormat tests m_updating.
    connect(FontSize, &QSpinBox::valueChanged, this, [this](int size) {
        applyFormat([&](QTextCharFormat &f) { f.setFontPointSize(size); });
    });

    m_ruler = new QWidget(this);
    m_ruler->setObjectName(QStringLiteral("Ruler"));
    m_ruler->setFixedHeight(18);
    const char *marks[] = {"т", "с", "п"};
    // The labels get their places from updateRuler, which relies on this order: first-line indent,
    // left margin, right margin.
    for (int i = 0; i < 3; ++i) {
        m_markers[i] = new QLabel(QString::fromUtf8(marks[i]), m_ruler);
        m_markers[i]->setObjectName(QStringLiteral("RulerMarker%1").arg(i + 1));
    }
    layout->addWidget(m_ruler);

    Editor = new QTextEdit(this);
    Editor->setObjectName(QStringLiteral("Editor"));
    Editor->setAcceptRichText(true);
    layout->addWidget(Editor, 1);
    auto *status = new QWidget(this);
    status->setObjectName(QStringLiteral("StatusBar"));
    auto *statusLayout = new QHBoxLayout(status);
    statusLayout->setContentsMargins(2, 0, 2, 0);
    const int widths[] = {120, 60, 50};
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel(status);
        m_panels[i]->setFixedWidth(widths[i]);
        statusLayout->addWidget(m_panels[i]);
    }
    m_panels[1]->setAlignment(Qt::AlignCenter);
    statusLayout->addStretch(1);
    layout->addWidget(status);

    connect(Editor, &QTextEdit::cursorPositionChanged, this, [this] {
        updateStatus();
        updateToolbar();
    });
    // Cut and copy make sense with a selection only, so the toolbar buttons and the menu items
    // follow it together.
    connect(Editor, &QTextEdit::selectionChanged, this, [this, cutItem, copyItem] {
        const bool selected = Editor->textCursor().hasSelection();
        for (QWidget *w : {static_cast<QWidget *>(m_cut), static_cast<QWidget *>(m_copy)})
            w->setEnabled(selected);
        cutItem->setEnabled(selected);
        copyItem->setEnabled(selected);
    });
    // The clipboard belongs to the application and outlives this window; with `this` as the
    // context object the connection ends when the window is destroyed.
    if (QClipboard *clip = QGuiApplication::clipboard())
        connect(clip, &QClipboard::dataChanged, this, [this, pasteItem] {
            const bool can = Editor->canPaste();
            m_paste->setEnabled(can);
            pasteItem->setEnabled(can);
        });
    m_cut->setEnabled(false);
    m_copy->setEnabled(false);
    resize(640, 480);
    // Must stay after Editor and the ruler markers are created, since it reads the one and moves
    // the others.
    updateToolbar();
}

TProtocolFM::~TProtocolFM()
{
    if (ProtocolFM == this)
        ProtocolFM = nullptr;
}

QString TProtocolFM::PositionText() const
{
    const QTextCursor c = Editor->textCursor();
    // Both numbers count from 1, so the start of the text reads 1 and 1. The first one counts
    // paragraphs: a long paragraph wrapped over several screen lines keeps a single number.
    return QString::asprintf("Стр.: %3d   Стл: %3d", c.blockNumber() + 1, c.positionInBlock() + 1);
}

void TProtocolFM::updateStatus()
{
    m_panels[0]->setText(PositionText());
}

void TProtocolFM::updateToolbar()
{
    // Setting the size box below signals valueChanged. Without this flag, merely moving the cursor
    // would write the rounded size into the text: 11.5 points show as 12 and must not become 12.
    m_updating = true;
    const QTextCharFormat f = Editor->currentCharFormat();
    m_bold->setChecked(f.fontWeight() >= QFont::Bold);
    m_italic->setChecked(f.fontItalic());
    m_underline->setChecked(f.fontUnderline());
    const QFont font = Editor->currentFont();
    // A font sized in pixels reports -1 points, which is raised to 1, the lowest value of the box.
    FontSize->setValue(qMax(1, qRound(font.pointSizeF())));
    FontName->setCurrentText(font.family());
    const Qt::Alignment a = Editor->alignment();
    // Left is the fallback: it is pressed whenever the paragraph is neither centred nor
    // right-aligned, so also for justified text.
    m_left->setChecked(!(a & (Qt::AlignHCenter | Qt::AlignRight)));
    m_center->setChecked(a & Qt::AlignHCenter);
    m_right->setChecked(a & Qt::AlignRight);
    m_bullets->setChecked(Editor->textCursor().currentList() != nullptr);
    updateRuler();
    m_updating = false;
}

void TProtocolFM::updateRuler()
{
    const QTextBlockFormat bf = Editor->textCursor().blockFormat();
    const int first = int(bf.textIndent()), left = int(bf.leftMargin()), right = int(bf.rightMargin());
    // Block distances are scaled by 4/3. With a first-line indent of 15 and a left margin of 30
    // the first marker goes to 22 and the second to 62; with no right margin the third stands 14
    // pixels before the ruler's right end.
    m_markers[0]->move(int(first * 4.0 / 3.0) + 2, 0);
    m_markers[1]->move(int((left + first) * 4.0 / 3.0) + 2, 0);
    m_markers[2]->move(m_ruler->width() - 6 - int((right + 6) * 4.0 / 3.0), 0);
}

void TProtocolFM::applyFormat(const std::function<void(QTextCharFormat &)> &change)
{
    if (m_updating)
        return;
    // Starts empty, so the merge touches just the properties that `change` sets: making a mixed
    // selection bold leaves its fonts and sizes as they are.
    QTextCharFormat f;
    change(f);
    // With nothing selected the change goes to the text typed next.
    Editor->mergeCurrentCharFormat(f);
}

bool TProtocolFM::LoadFile(const QString &path)
{
    QFile file(path);
    // Fails without a message and with the present text untouched. The callers set FileName
    // themselves, and only after success.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The protocol files are small; a huge file is read as far as 64 MB.
    const QByteArray data = file.read(64 * 1024 * 1024);
    platform::rtf::read(data, *Editor->document());
    Editor->moveCursor(QTextCursor::Start);
    Editor->setFocus();
    // Comes after the read, which itself changes the document; otherwise a file just opened would
    // count as edited and CheckFileSave would ask about it.
    Editor->document()->setModified(false);
    m_panels[1]->clear();
    return true;
}

bool TProtocolFM::SaveFile(const QString &path)
{
    // Whole and owner-only: a protocol may name patients.
    if (!platform::text::WriteWholeFile(path, platform::rtf::write(*Editor->document()))) {
        platform::ui::error(QStringLiteral("Не удалось записать файл ") + path);
        // The modified flag stays set after a failed write, so the text still counts as unsaved.
        return false;
    }
    Editor->document()->setModified(false);
    m_panels[1]->clear();
    return true;
}

// True means the caller may go on. An unmodified text passes without a question, No goes on
// without saving, and Cancel returns false, which stops the opening or closing.
bool TProtocolFM::CheckFileSave()
{
    if (!Editor->document()->isModified())
        return true;
    // The "%s" of asprintf expects UTF-8, hence qUtf8Printable; a local 8-bit conversion could
    // garble Cyrillic file names.
    const auto answer = platform::ui::askYesNoCancel(QString::asprintf("Записать как %s?", qUtf8Printable(FileName)));
    if (answer == platform::ui::MessageButton::Cancel)
        return false;
    if (answer == platform::ui::MessageButton::Yes)
        FileSaveItemClick();
    return true;
}

void TProtocolFM::FileNewItemClick()
{
    // This exact name marks a text without a file: FileSaveItemClick compares with it and then
    // asks for a path. Change both places together.
    FileName = QStringLiteral("Untitled");
    Editor->clear();
    Editor->document()->setModified(false);
}

void TProtocolFM::FileOpenItemClick()
{
    if (!CheckFileSave())
        return;
    const auto path = platform::ui::openFile(QStringLiteral("Открыть"), ProgramFolder(), kFilter);
    if (!path)
        return;
    // FileName follows only after a successful load, so a failed one leaves Save pointing to the
    // earlier file.
    if (LoadFile(*path))
        FileName = *path;
}

void TProtocolFM::FileSaveAsItemClick()
{
    const auto path = platform::ui::saveFile(QStringLiteral("Сохранить как"), ProgramFolder(), kFilter);
    if (!path)
        return;
    if (QFileInfo::exists(*path)) {
        const auto answer = platform::ui::askYesNoCancel(QString::asprintf("OK to overwrite %s", qUtf8Printable(*path)));
        // No and Cancel alike give up the save; the text and FileName stay as they were.
        if (answer != platform::ui::MessageButton::Yes)
            return;
    }
    if (SaveFile(*path))
        FileName = *path;
}

void TProtocolFM::FileSaveItemClick()
{
    if (FileName == QLatin1String("Untitled"))
        FileSaveAsItemClick();
    else
        SaveFile(FileName);
}

void TProtocolFM::FilePrintItemClick()
{
    // The printer stays null when printing is not ready, and the command then ends quietly. The
    // pointer owns the printer until the end of the method, so the device outlives the print call
    // that uses it.
    const std::unique_ptr<platform::print::Printer> printer =
        platform::print::ready() ? platform::print::makePrinter(false) : nullptr;
    if (!printer)
        return;
    printer->setDocName(FileName);
    if (printer->choose(this))
        Editor->print(&printer->device());
}

void TProtocolFM::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    updateStatus();
    Editor->setFocus();
    // The clipboard signal reports later changes only, so the state at the time of showing is
    // fetched here.
    m_paste->setEnabled(Editor->canPaste());
    // Argument 0 is the program itself, so a document to open is argument 1. The isFile test
    // passes over folders and paths that do not exist.
    if (CommandLineArguments.size() > 1 && QFileInfo(CommandLineArguments.at(1)).isFile()) {
        if (LoadFile(CommandLineArguments.at(1)))
            FileName = CommandLineArguments.at(1);
    }
}

void TProtocolFM::closeEvent(QCloseEvent *event)
{
    if (!CheckFileSave()) {
        // An ignored close event keeps the window open, with its text, after Cancel in the
        // question.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// The window is not deleted after closing, so later calls use the same one. The result of `new`
// need not be stored because the constructor enters itself in ProtocolFM.
void ShowProtocolWindow(const QString &caption, const QString &text)
{
    if (!ProtocolFM)
        new TProtocolFM;
    ProtocolFM->setWindowTitle(caption);
    ProtocolFM->Editor->setPlainText(text);
    // The text supplied by the program counts as unedited, so closing asks about saving only after
    // the user has changed something.
    ProtocolFM->Editor->document()->setModified(false);
    ProtocolFM->exec();
}

void AppendToProtocolWindow(const QString &caption, const QString &text)
{
    if (!ProtocolFM)
        new TProtocolFM;
    // Takes the existing content as plain text, so its formatting is lost, and joins the new text
    // directly: "A" and "B" give "AB". A caller that wants a new line must put the break into
    // `text`.
    ShowProtocolWindow(caption, ProtocolFM->Editor->toPlainText() + text);
}
