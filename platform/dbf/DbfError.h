#pragma once
// Failures of the DBF layer. The kind names are the ones a window shows as
// "the error's class name", in line with the database layer.

#include <QByteArray>
#include <QString>
#include <exception>

namespace platform::dbf {

enum class DbfErrorKind {
    File,       // "EInOutError": missing, unreadable, unwritable or locked file
    Format,     // "EDatabaseError": not a DBF, damaged header, bad definition
    Field,      // "EDatabaseError": no such field, wrong state for the call
    Conversion, // "EConvertError": a value the field cannot hold or give
};

QString dbfErrorKindName(DbfErrorKind kind);

class DbfError : public std::exception
{
public:
    DbfError() = default;
    DbfError(DbfErrorKind kind, QString message);

    DbfErrorKind kind() const { return m_kind; }
    QString kindName() const { return dbfErrorKindName(m_kind); }
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    DbfErrorKind m_kind = DbfErrorKind::File;
    QString m_message;
    QByteArray m_what;
};

} // namespace platform::dbf
