// The fund's XML registry "ZL_LIST" made from the registry DBF open in the
// main window's DBF table: the envelope and account, one ZAP per record with
// the patient and the case (common data, services, oncology, COVID-19 and
// the blocks of the kinds of care). Lines stream into the file's writer, so
// a stopped run leaves no file and an older one untouched.
#pragma once

#include "platform/ui/MessageTypes.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

class TDatamod;
namespace platform::dbf { class DbfTable; }

namespace registries {

// What the conversion takes from the registry window and the settings.
struct XmlRegistryInput
{
    QDate periodFinish;  // DateEhFinish
    QString account;     // edSchet
    QString account2;    // edSchet2
    QDate accountDate;   // dteSchet; invalid when it holds no date
    QDate today = QDate::currentDate();
    // The fund's contact text: StatVellor.INI [REESTR] CONTACT.
    QString contact;
    // The window's: shows the conversion's boxes (without: the log).
    platform::ui::ShowBox showBox;
};

class XmlRegistry
{
public:
    XmlRegistry(TDatamod &dm, platform::dbf::DbfTable &hdsFull, XmlRegistryInput input);
    ~XmlRegistry();

    // acXMLExecute: writes the XML file beside the DBF (RegistryFolder, the
    // shown file's name with ".xml" for ".DBF") and reports by box. The
    // path written; nullopt when the run stopped (the reason shown, no file
    // written, RegistryFileName unchanged).
    std::optional<QString> Execute();

    // The record's disease flag: a code of illness rather than of a
    // check-up or contact.
    static bool DiseaseCode(const QString &mkb);
    // C.., D0.., D45..D47.
    static bool OncologyCode(const QString &mkb);
    // The method of payment of a case.
    static QString PaymentMethod(const QString &kindCode, const QString &kindTag, const QString &serviceCode,
                                 int hospitalLpu);
    // The mobile team's attachment code as the fund wants it.
    static QString MobileTeamCode(const QString &attachment4);

private:
    struct Impl;
    Impl *d;
};

} // namespace registries
