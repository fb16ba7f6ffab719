// What the feature libraries offer each other, keyed by the system's own
// names, so that no library includes another's windows:
//   commands  an action's name ("acDrugs") -> open its window in a parent;
//   pickers   a book or column name ("DOCTOR", "MY_HOSPITAL_KOD") -> pick a row;
//   links     typed calls into a window that lives in another library; the
//             library that implements a link declares it in its api/ headers
//             (`links::AddressSearch` in references/api/ReferenceLinks.h), and
//             sets it for as long as the window can answer.
// Each library fills it from its one registration function (RegisterPatients,
// RegisterReferences, ...) that the program calls at start-up; something
// nobody registered is simply absent (its menu command stays disabled).
#pragma once

#include "platform/ui/MessageTypes.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QWidget;

// The row a picker chose: the book's key, code and name.
struct PickedRow
{
    qint64 key = 0;
    QString code;
    QString name;
};

// A link's name together with its call's type.
template <class Signature>
struct WindowLink
{
    const char *name;
};

class Registry
{
public:
    // Opens the command's window owned by `parent`. The result is the
    // window's outcome where the caller needs one (documented at the
    // registration), else true once it ran.
    using Command = std::function<bool(QWidget *parent)>;
    // Opens a picker owned by `owner`; nullopt when nothing was chosen.
    using Picker = std::function<std::optional<PickedRow>(QWidget *owner)>;

    // A later registration under the same name replaces the earlier one;
    // an empty function removes it.
    void RegisterCommand(const QString &name, Command open);
    bool IsRegistered(const QString &name) const;
    // Runs the command; false when nobody registered it, or when a long
    // write is running (nothing may start inside it: said by the showBox).
    bool Run(const QString &name, QWidget *parent) const;
    // How Run says why it refused: the program's boxes (without: the log).
    void SetShowBox(platform::ui::ShowBox showBox) { m_showBox = std::move(showBox); }
    // The command registered under the name (empty when none), and the
    // names of all registered commands.
    Command CommandFor(const QString &name) const { return m_commands.value(name); }
    QStringList Commands() const { return m_commands.keys(); }

    void RegisterPicker(const QString &bookOrColumn, Picker pick);
    bool HasPicker(const QString &bookOrColumn) const;
    // nullopt when nothing was chosen or nobody registered the picker.
    std::optional<PickedRow> Pick(const QString &bookOrColumn, QWidget *owner) const;

    template <class Signature>
    void SetLink(WindowLink<Signature> link, std::type_identity_t<std::function<Signature>> call)
    {
        if (call)
            m_links.insert(QString::fromLatin1(link.name), std::any(std::move(call)));
        else
            m_links.remove(QString::fromLatin1(link.name));
    }
    // The link's call, empty while nobody set it.
    template <class Signature>
    std::function<Signature> Link(WindowLink<Signature> link) const
    {
        const auto it = m_links.constFind(QString::fromLatin1(link.name));
        if (it == m_links.constEnd())
            return {};
        const auto *call = std::any_cast<std::function<Signature>>(&it.value());
        return call ? *call : std::function<Signature>();
    }

    // Whether a link of this name is set (a window's command that needs it
    // stays disabled until then).
    bool HasLink(const QString &name) const { return m_links.contains(name); }
    template <typename Signature>
    bool HasLink(WindowLink<Signature> link) const
    {
        return HasLink(QString::fromLatin1(link.name));
    }

    // Forgets everything but the showBox (tests).
    void Clear();

private:
    QHash<QString, Command> m_commands;
    QHash<QString, Picker> m_pickers;
    QHash<QString, std::any> m_links;
    platform::ui::ShowBox m_showBox;
};

// The program's one registry.
Registry &registry();
