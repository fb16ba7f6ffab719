/*
 * Holds the helpers that registry bodies use to reach data sets, read the insurer code and run
 * their own statement through the shared sdsReestr and cdsRees. RegistrySelection remembers the
 * statement it found there, and Close puts it back, so each Open must be followed by a Close.
 */
#include "registries/RegistrySteps.h"

#include "core/TDatamod.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <stdexcept>

using platform::db::ClientDataSet;
using namespace Qt::Literals::StringLiterals;

namespace registries {

ClientDataSet &RegistryDataSet(TDatamod &dm, const QString &name)
{
    ClientDataSet *ds = dm.dataSet(name);
    if (!ds)
        throw std::runtime_error(QStringLiteral("Нет набора данных %1").arg(name).toStdString());
    return *ds;
}

// Text that is blank after trimming gives no value; text that is no whole number throws.
std::optional<int> InsurerCode(const QString &insurer)
{
    const QString code = insurer.trimmed();
    if (code.isEmpty())
        return std::nullopt;
    bool ok = false;
    const int smo = code.toInt(&ok);
    if (!ok)
        throw std::runtime_error(QStringLiteral("Код СМО «%1» не является числом").arg(code).toStdString());
    return smo;
}

std::pair<int, int> InsurerBoundsWithFormerCode(const QString &insurer)
{
    const std::optional<int> smo = InsurerCode(insurer);
    if (!smo)
        return {1, 99};
    // "5" gives {5, 5}, "12" gives {12, 7} and a blank code {1, 99}.
    return {*smo, insurer.trimmed() == QLatin1String("12") ? 7 : *smo};
}

QString RowPersonName(const ClientDataSet &ds)
{
    const auto part = [&ds](const QString &column) {
        return ds.IsEmpty() ? QString() : ds.FieldByName(column).AsString();
    };
    return part(u"LAST_NAME"_s) + u' ' + part(u"FIRST_NAME"_s) + u' ' + part(u"MIDDLE_NAME"_s);
}

int RegistrySelection::Open(TDatamod &dm, const QString &sql, const std::function<void(platform::db::DataSetParams &)> &bind)
{
    ClientDataSet &source = RegistryDataSet(dm, u"sdsReestr"_s);
    ClientDataSet &rows = RegistryDataSet(dm, u"cdsRees"_s);
    // Saved at the first Open only: a second Open before Close would otherwise save the body's own
    // statement as the window's.
    if (!m_textSaved) {
        m_savedText = source.CommandText();
        m_textSaved = true;
    }
    if (rows.Active())
        rows.Close();
    source.Close();
    // The client keeps the parameter values of an earlier run: both get this run's.
    for (ClientDataSet *ds : {&source, &rows}) {
        // The same statement and binding go to both sets, so their parameter lists agree.
        ds->SetCommandText(sql);
        bind(ds->Params());
    }
    rows.Open();
    rows.First();
    return rows.RecordCount();
}

void RegistrySelection::Close(TDatamod &dm)
{
    // Missing sets are skipped here, where Open throws.
    if (ClientDataSet *rows = dm.dataSet(u"cdsRees"_s))
        rows->Close();
    if (ClientDataSet *source = dm.dataSet(u"sdsReestr"_s)) {
        source->Close();
        if (m_textSaved)
            source->SetCommandText(m_savedText);
    }
    // Lets the next Open save whatever statement stands there by then.
    m_textSaved = false;
}

} // namespace registries
