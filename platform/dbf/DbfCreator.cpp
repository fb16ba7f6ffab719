/*
 * Turns field lines into the bytes of an empty dBase III table and puts them in a new file. Lines
 * pile up unchecked in m_lines; create() has tableBytes() parse each one, check the layout as a
 * whole and build the header plus the end mark, all in memory before anything is written. Problems
 * travel as DbfError exceptions: both create() forms catch them, keep them in m_error and return
 * false, while the static parseFieldLine() and checkedLayout() let them through to their caller.
 */
#include "platform/dbf/DbfCreator.h"

#include "platform/dbf/DbfHeader.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace platform::dbf {

namespace {

DbfError badField(const QString &what, const QString &why)
{
    return DbfError(DbfErrorKind::Format,
                    QStringLiteral("Неверное описание поля «%1»: %2").arg(what, why));
}

// Ten characters at most, because a descriptor has 11 bytes for the name and DbfHeader::build()
// leaves the last one NUL. Only capitals pass, so the caller upper-cases first: "A_1" is accepted,
// "1A" and "_A" are not.
bool validName(const QString &name)
{
    if (name.isEmpty() || name.size() > 10)
        return false;
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool letter = (c >= u'A' && c <= u'Z');
        const bool digit = (c >= u'0' && c <= u'9');
        if (!(letter || (i > 0 && (digit || c == u'_'))))
            return false;
    }
    return true;
}

} // namespace

void DbfCreator::clearFields()
{
    m_lines.clear();
}

void DbfCreator::addField(const QString &line)
{
    m_lines.append(line);
}

// Goes through the text form, so these fields meet the same parsing as given lines. Nothing is
// checked here: a name like "A;B" makes five parts and is refused on create().
void DbfCreator::addField(const QString &name, DbfFieldType type, int length, int decimals)
{
    m_lines.append(QStringLiteral("%1;%2;%3;%4")
                       .arg(name, QString(QChar::fromLatin1(static_cast<char>(type))))
                       .arg(length)
                       .arg(decimals));
}

void DbfCreator::addFields(const QStringList &lines)
{
    m_lines.append(lines);
}

// Only takes the line apart; the name, the supported types and the sizes are left to
// checkedLayout(), which also sets the offset. "DAT_REESTR;N;5;2" gives type N, length 5 and 2
// decimals.
DbfField DbfCreator::parseFieldLine(const QString &line)
{
    const QStringList parts = line.split(QLatin1Char(';'));
    if (parts.size() < 3 || parts.size() > 4)
        throw badField(line, QStringLiteral("ожидается «ИМЯ;Тип;Длина;Дробная часть»"));
    DbfField f;
    f.name = parts[0].trimmed().toUpper();
    const QString type = parts[1].trimmed().toUpper();
    if (type.size() != 1)
        throw badField(line, QStringLiteral("тип поля должен быть одной буквой"));
    // A character outside Latin-1 becomes 0 here, a type that checkedLayout() refuses.
    f.type = static_cast<DbfFieldType>(type[0].toLatin1());
    bool ok = false;
    f.length = parts[2].trimmed().toInt(&ok);
    if (!ok)
        throw badField(line, QStringLiteral("длина поля не число"));
    // A missing or blank fourth part keeps the decimals at 0.
    if (parts.size() == 4 && !parts[3].trimmed().isEmpty()) {
        f.decimals = parts[3].trimmed().toInt(&ok);
        if (!ok)
            throw badField(line, QStringLiteral("число знаков после точки не число"));
    }
    return f;
}

QList<DbfField> DbfCreator::checkedLayout(const QList<DbfField> &input)
{
    if (input.isEmpty())
        throw DbfError(DbfErrorKind::Format, QStringLiteral("Не задано ни одного поля таблицы DBF"));
    QList<DbfField> fields;
    QSet<QString> names;
    // Byte 0 of a record is the deletion flag, so fields start at 1. A C field of 40 and an N
    // field of 5 get offsets 1 and 41, and `offset` ends at 46, the record length.
    int offset = 1;
    for (DbfField f : input) {
        f.name = f.name.trimmed().toUpper();
        if (!validName(f.name))
            throw badField(f.name, QStringLiteral("имя поля — от 1 до 10 латинских букв, цифр "
                                                  "и «_», первой должна быть буква"));
        // Compared after upper-casing, so "name" and "NAME" collide.
        if (names.contains(f.name))
            throw badField(f.name, QStringLiteral("поле с таким именем уже есть"));
        names.insert(f.name);
        switch (f.type) {
        case DbfFieldType::Character:
            if (f.length < 1 || f.length > 254)
                throw badField(f.name, QStringLiteral("длина текстового поля от 1 до 254"));
            f.decimals = 0;
            break;
        case DbfFieldType::Numeric:
        case DbfFieldType::Float:
            if (f.length < 1 || f.length > 20)
                throw badField(f.name, QStringLiteral("длина числового поля от 1 до 20"));
            // The point and a digit before it take two places: length 5 allows up to 3 decimals,
            // lengths 1 and 2 allow none.
            if (f.decimals < 0 || (f.decimals > 0 && f.decimals > f.length - 2))
                throw badField(f.name, QStringLiteral("знаков после точки должно быть не больше "
                                                      "длины поля минус 2"));
            break;
        case DbfFieldType::Date:
            // dBase fixes the width of dates and logicals whatever is asked.
            f.length = 8;
            f.decimals = 0;
            break;
        case DbfFieldType::Logical:
            f.length = 1;
            f.decimals = 0;
            break;
        default:
            throw badField(f.name, QStringLiteral("тип «%1» не поддерживается (допустимы C, N, F, D, L)")
                                       .arg(QChar::fromLatin1(f.typeLetter())));
        }
        f.offset = offset;
        offset += f.length;
        fields.append(f);
    }
    // `offset` now equals the record length, which the header stores in 16 bits.
    if (offset > 65535)
        throw DbfError(DbfErrorKind::Format,
                       QStringLiteral("Длина записи DBF %1 байт больше допустимой (65535)").arg(offset));
    // The header length is a 16-bit number too: 2046 fields give 65505 bytes, one more would give
    // 65537.
    if (32 + 32 * fields.size() + 1 > 65535)
        throw DbfError(DbfErrorKind::Format, QStringLiteral("Слишком много полей в таблице DBF"));
    return fields;
}

QByteArray DbfCreator::tableBytes() const
{
    QList<DbfField> parsed;
    for (const QString &line : m_lines)
        parsed.append(parseFieldLine(line));
    const QList<DbfField> fields = checkedLayout(parsed);
    const QDate date = m_updateDate.isValid() ? m_updateDate : QDate::currentDate();
    QByteArray bytes = DbfHeader::build(fields, date, 0);
    bytes.append(kFileEnd);
    return bytes;
}

bool DbfCreator::create(const QString &path)
{
    m_error = DbfError();
    try {
        // Built before the file is opened, so a bad layout leaves no file behind.
        const QByteArray bytes = tableBytes();
        QFile file(path);
        // NewOnly: the old creator never overwrote, and a race must not either.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                           | QFileDevice::WriteUser)) {
            throw DbfError(DbfErrorKind::File,
                           QFileInfo::exists(path)
                               ? QStringLiteral("Файл «%1» уже существует").arg(path)
                               : QStringLiteral("Не удалось создать файл «%1»: %2")
                                     .arg(path, file.errorString()));
        }
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            // The reason is taken first, since closing and removing the file may replace the error
            // text.
            const QString why = file.errorString();
            file.close();
            file.remove();
            throw DbfError(DbfErrorKind::File,
                           QStringLiteral("Не удалось записать файл «%1»: %2").arg(path, why));
        }
        file.close();
        return true;
    } catch (const DbfError &e) {
        m_error = e;
        return false;
    }
}

// On failure `file` is neither closed nor removed: whatever was written stays in it for the caller
// to discard.
bool DbfCreator::create(QFileDevice &file, const QString &path)
{
    m_error = DbfError();
    try {
        const QByteArray bytes = tableBytes();
        if (file.write(bytes) != bytes.size() || !file.flush())
            throw DbfError(DbfErrorKind::File,
                           QStringLiteral("Не удалось записать файл «%1»: %2").arg(path, file.errorString()));
        return true;
    } catch (const DbfError &e) {
        m_error = e;
        return false;
    }
}

} // namespace platform::dbf
