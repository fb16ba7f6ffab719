/*
 * Builds a fixed-size about box in code and refreshes its version line whenever the box is shown.
 * The constructor lays out the title, the version label and a panel with contact text and the
 * close button; showEvent then runs FormShow, which replaces the preset version text with the one
 * from GetFileVersion(). The destructor clears the global fmAbout, which the constructor leaves
 * unset.
 */
#include "admin/TfmAbout.h"

#include "core/FileVersion.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfmAbout *fmAbout = nullptr;

TfmAbout::TfmAbout(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint
                          | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("fmAbout"));
    setWindowTitle(QStringLiteral("О программе"));

    Image1 = new QLabel(QStringLiteral("ВЕРМАЛ"), this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    QFont big = Image1->font();
    // Scales from the dialog's own font, so a 9 point font gives a 27 point title.
    big.setPointSize(big.pointSize() * 3);
    big.setBold(true);
    Image1->setFont(big);

    Label4 = new QLabel(QStringLiteral("Версия 7.0"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setAlignment(Qt::AlignCenter);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::NoFrame);
    auto *contacts = new QLabel(
        QStringLiteral("Программа учёта работы поликлиники.\n"
                       "По вопросам работы программы обращайтесь\n"
                       "к администратору системы вашего ЛПУ."),
        Panel1);
    contacts->setObjectName(QStringLiteral("lbContacts"));
    contacts->setAlignment(Qt::AlignCenter);
    Button1 = new QPushButton(QStringLiteral("Закрыть"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    // accept() only hides the box, so the same object can be shown again.
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    auto *panelLayout = new QVBoxLayout(Panel1);
    panelLayout->addWidget(contacts);
    panelLayout->addWidget(Button1, 0, Qt::AlignHCenter);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Image1);
    layout->addWidget(Label4);
    layout->addWidget(Panel1);
    // Holds the dialog at its size hint, so it follows a longer version text.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

TfmAbout::~TfmAbout()
{
    // Destroying another instance leaves the global pointer alone.
    if (fmAbout == this)
        fmAbout = nullptr;
}

void TfmAbout::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfmAbout::FormShow()
{
    Label4->setText(QStringLiteral("Версия: ") + GetFileVersion());
}
