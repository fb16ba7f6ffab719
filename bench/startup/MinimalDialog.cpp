// The peer of Vellor's start-up: a minimal Qt widgets dialog with a name, a
// password and two buttons, shown modal. With the paths of the two
// databases in VELLOR_BENCH_ATTACH ("main;tables") it first attaches both
// through the client library as the program does (embedded engine, SYSDBA,
// UTF8, dialect 3), bare: no statement, no transaction. It is linked with
// the programs' shortened ICU look-up, so the engine's start costs both alike.
#include <firebird/Interface.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

#include <cstdio>
#include <vector>

namespace {

std::vector<Firebird::IAttachment *> attachAll(const QByteArray &paths)
{
    using namespace Firebird;
    IMaster *master = fb_get_master_interface();
    ThrowStatusWrapper st(master->getStatus());
    std::vector<IAttachment *> attachments;
    try {
        IProvider *provider = master->getDispatcher();
        for (const QByteArray &path : paths.split(';')) {
            IXpbBuilder *dpb = master->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
            dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
            dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
            dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
            attachments.push_back(provider->attachDatabase(&st, path.constData(), dpb->getBufferLength(&st),
                                                           dpb->getBuffer(&st)));
            dpb->dispose();
        }
        provider->release();
    } catch (const FbException &e) {
        char text[512];
        master->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
        std::fprintf(stderr, "attach: %s\n", text);
        std::exit(2);
    }
    st.dispose();
    return attachments;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QByteArray paths = qgetenv("VELLOR_BENCH_ATTACH");
    const std::vector<Firebird::IAttachment *> attachments = paths.isEmpty() ? std::vector<Firebird::IAttachment *>()
                                                                              : attachAll(paths);
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("MinimalDialog"));
    dialog.setWindowTitle(QStringLiteral("Регистрация пользователя"));
    auto *form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("Имя"), new QLineEdit(&dialog));
    auto *password = new QLineEdit(&dialog);
    password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Пароль"), password);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    const int answer = dialog.exec();
    (void)attachments;  // detached when the process ends, as the program's
    return answer == QDialog::Accepted ? 0 : 1;
}
