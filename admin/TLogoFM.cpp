#include "admin/TLogoFM.h"

#include "core/FileVersion.h"
#include "core/qelCommon.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace {

QString versionText()
{
    return QStringLiteral("Версия: ") + GetFileVersion();
}

} // namespace

TLogoFM::TLogoFM(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("LogoFM"));
    setWindowTitle(QStringLiteral("Веллор"));
    setAttribute(Qt::WA_ShowWithoutActivating);

    // No picture of the old program: the title drawn in its place.
    Image1 = new QLabel(QStringLiteral("ВЕРМАЛ"), this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    QFont big = Image1->font();
    big.setPointSize(big.pointSize() * 3);
    big.setBold(true);
    Image1->setFont(big);

    // The version from the start: set only at the show, the label measured
    // its text once more.
    Label1 = new QLabel(versionText(), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);

    Label2 = new QLabel(QStringLiteral("Учёт работы поликлиники: картотека, посещения, "
                                       "отчёты и реестры для ТФОМС"),
                        this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    layout->addWidget(Image1);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    setFixedSize(420, 220);

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TLogoFM::paintEvent(QPaintEvent *)
{
    // A plain frame so the borderless window stands out on the desktop;
    // drawn here rather than by a style sheet, whose style would polish
    // every label of the splash again.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TLogoFM::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TLogoFM::FormShow()
{
    Label1->setText(versionText());
    ProgramVersion = GetFileVersion();
}

std::unique_ptr<QObject> ShowLogoSplash()
{
    auto splash = std::make_unique<TLogoFM>();
    splash->show();
    splash->repaint();
    QCoreApplication::processEvents();
    return splash;
}
