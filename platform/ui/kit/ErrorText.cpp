#include "platform/ui/kit/ErrorText.h"

#include "platform/dbf/DbfError.h"
#include "platform/ui/Messages.h"

#include <QGuiApplication>

namespace platform::ui::kit {

using platform::db::Error;
using platform::dbf::DbfError;

QString kindName(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const Error *>(&e))
        return db->kindName();
    const auto *dbf = dynamic_cast<const DbfError *>(&e);
    return dbf ? dbf->kindName() : QStringLiteral("Exception");
}

QString messageText(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const Error *>(&e))
        return db->message();
    const auto *dbf = dynamic_cast<const DbfError *>(&e);
    return dbf ? dbf->message() : QString::fromUtf8(e.what());
}

QString errorText(const QString &sentence, const std::exception &e, const platform::db::ErrorSeparators &separators)
{
    if (const auto *db = dynamic_cast<const Error *>(&e))
        return platform::db::errorText(sentence, *db, separators);
    return sentence + separators.afterSentence + kindName(e) + separators.afterKind + messageText(e);
}

QString applicationTitle()
{
    return QGuiApplication::applicationDisplayName();
}

void showError(const QString &sentence, const std::exception &e, const platform::db::ErrorSeparators &separators,
               const QString &caption)
{
    platform::ui::error(errorText(sentence, e, separators), caption.isEmpty() ? applicationTitle() : caption);
}

} // namespace platform::ui::kit
