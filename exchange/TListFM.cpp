/*
 * Shows a sorted list of text lines and lets the user go on, cancel or save the lines to a text
 * file. SetLines fills lxList, which is the only store of the lines: SaveLines reads them back
 * from it, so the file has the order seen on screen. ShowAsSummary turns the same dialog into a
 * report that can only be saved or closed. Saving leaves the dialog open, so the choice between
 * accept and reject is still to be made.
 */
#include "exchange/TListFM.h"

#include "core/ProgramFolder.h"
#include "platform/text/CodePage.h"
#include "platform/text/WholeFile.h"
#include "platform/ui/Messages.h"

#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TListFM *ListFM = nullptr;

TListFM::TListFM(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ListFM"));
    setWindowTitle(QStringLiteral("Список пациентов без кода ЛПУ"));
    setMinimumSize(580, 220);
    auto *layout = new QVBoxLayout(this);
    lxList = new QListWidget(this);
    lxList->setObjectName(QStringLiteral("lxList"));
    lxList->setSortingEnabled(true);
    layout->addWidget(lxList);
    auto *buttons = new QHBoxLayout;
    btContinue = new QPushButton(QStringLiteral("Экспорт данных"), this);
    btContinue->setObjectName(QStringLiteral("btContinue"));
    btCancel = new QPushButton(QStringLiteral("Отменить экспорт"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btPrint = new QPushButton(QStringLiteral("Сохранить"), this);
    btPrint->setObjectName(QStringLiteral("btPrint"));
    buttons->addWidget(btContinue);
    buttons->addWidget(btCancel);
    buttons->addWidget(btPrint);
    layout->addLayout(buttons);
    connect(btContinue, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btPrint, &QPushButton::clicked, this, &TListFM::btPrintClick);
}

TListFM::~TListFM()
{
    if (ListFM == this)
        ListFM = nullptr;
}

void TListFM::SetLines(const QStringList &lines)
{
    // A second call replaces the earlier lines. The caller's order is lost, as the lines are
    // sorted as text: "10" comes before "9".
    lxList->clear();
    lxList->addItems(lines);
    lxList->sortItems();
}

void TListFM::ShowAsSummary(const QString &caption, const QString &fileName)
{
    // "Courier New" where it exists, else the system's monospaced font.
    QFont font(QStringLiteral("Courier New"));
    if (!QFontDatabase::hasFamily(font.family()))
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    lxList->setFont(font);
    setWindowTitle(caption);
    // btCancel stays connected to reject, so a summary ends as rejected even though nothing was
    // cancelled.
    btContinue->hide();
    btCancel->setText(QStringLiteral("Закрыть"));
    SaveFileName = fileName;
}

bool TListFM::SaveLines(const QString &path) const
{
    QString text;
    // The last line gets its line end too: "A" and "B" become "A\r\nB\r\n", and an empty list
    // gives an empty text.
    for (int i = 0; i < lxList->count(); ++i)
        text += lxList->item(i)->text() + QStringLiteral("\r\n");
    const QByteArray data = platform::text::toCp1251Lossy(text);
    // The list names patients: whole and owner-only.
    return platform::text::WriteWholeFile(path, data);
}

void TListFM::btPrintClick()
{
    platform::ui::FileRequest request;
    request.kind = platform::ui::FileChooser::Save;
    request.directory = ProgramFolder();
    request.fileName = SaveFileName;
    request.filter = QStringLiteral("*.txt|*.txt");
    request.defaultSuffix = QStringLiteral("txt");
    request.parent = this;
    const std::optional<QString> path = platform::ui::messages().chooseFile(request);
    // Without a chosen path nothing is written and no message appears; the test of path must come
    // first, as *path needs a value.
    if (path && !SaveLines(*path))
        platform::ui::error(QStringLiteral("Не удалось записать файл ") + *path);
}
