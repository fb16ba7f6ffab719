#pragma once
// Typed errors of the database layer. Every failure of the client library
// becomes an Error carrying a fixed kind name (shown where a window shows
// "the error's class name") and the database's own message.

#include <QString>
#include <exception>

namespace platform::db {

enum class ErrorKind {
    Database,       // "EDatabaseError": any failure reported by the database
    UpdateConflict, // "EUpdateError": row changed or deleted by another user, lock timeout
    Conversion,     // "EConvertError": a value that cannot become the column's type
    File,           // "EInOutError": a file that cannot be read or written
    Service,        // "EServiceError": backup/restore through the services manager
};

// The fixed name of a kind, e.g. "EDatabaseError".
QString errorKindName(ErrorKind kind);

class Error : public std::exception {
public:
    Error(ErrorKind kind, QString message, int sqlCode = 0, long gdsCode = 0);

    ErrorKind kind() const { return kind_; }
    QString kindName() const { return errorKindName(kind_); }
    // The database's message (for UpdateConflict: the Russian sentence, then
    // the server's own text on the next line).
    const QString &message() const { return message_; }
    int sqlCode() const { return sqlCode_; }   // SQLCODE, 0 when not from the server
    long gdsCode() const { return gdsCode_; }  // first GDS code of the status vector
    // The text of a user exception a trigger or procedure raised, exactly as
    // defined (trailing blanks kept); empty for any other failure.
    const QString &exceptionText() const { return exceptionText_; }
    void setExceptionText(const QString &text) { exceptionText_ = text; }
    const char *what() const noexcept override { return what_.constData(); }

private:
    ErrorKind kind_;
    QString message_;
    int sqlCode_;
    long gdsCode_;
    QString exceptionText_;
    QByteArray what_;
};

// Russian sentence that an update conflict carries.
inline constexpr const char *kUpdateConflictText = "Запись изменена или удалена другим пользователем";

} // namespace platform::db
