#pragma once
// Outcome of a ZIP operation: success, or a kind and a Russian message.

#include <QString>

namespace platform::zip {

enum class ZipErrorKind {
    None,
    NotFound,     // archive or source file missing
    Io,           // cannot read or write a file
    Damaged,      // not a ZIP archive, or a member fails its check
    UnsafeName,   // a member name that would leave the target folder
    NoSuchMember, // no member of that name
    Nothing,      // nothing to pack
};

class ZipResult
{
public:
    ZipResult() = default;
    static ZipResult failure(ZipErrorKind kind, const QString &message)
    {
        ZipResult r;
        r.m_kind = kind;
        r.m_message = message;
        return r;
    }

    bool ok() const { return m_kind == ZipErrorKind::None; }
    explicit operator bool() const { return ok(); }
    ZipErrorKind kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    // The class name a window shows beside the message.
    QString kindName() const
    {
        return m_kind == ZipErrorKind::NotFound || m_kind == ZipErrorKind::Io
                   ? QStringLiteral("EInOutError")
                   : QStringLiteral("EZipError");
    }

private:
    ZipErrorKind m_kind = ZipErrorKind::None;
    QString m_message;
};

} // namespace platform::zip
