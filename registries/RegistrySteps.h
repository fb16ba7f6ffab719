// Pieces the registry bodies share: the data module's data sets by name, a
// step whose errors are its own, the insurer code of the window, the name
// of the person in an error box, and the shared selection the main file is
// read through.
#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <utility>

class TDatamod;

namespace platform::db {
class ClientDataSet;
class DataSetParams;
} // namespace platform::db

namespace registries {

// The data set `name` of the data module; a missing one is an error of the run.
platform::db::ClientDataSet &RegistryDataSet(TDatamod &dm, const QString &name);

// A step whose failure is its own: what it set so far stays and the record goes on.
template <typename Step>
void Guarded(Step &&step)
{
    try {
        step();
    } catch (const std::exception &) {
    }
}

// The insurer code typed in the window: none when blank; an error when it is no number.
std::optional<int> InsurerCode(const QString &insurer);

// The insurer bounds of a selection of one insurer (all, 1..99, when blank),
// where insurer 12 also takes what is recorded under its former code 7.
std::pair<int, int> InsurerBoundsWithFormerCode(const QString &insurer);

// "Surname Name Patronymic" of the current row; blanks where there is none.
QString RowPersonName(const platform::db::ClientDataSet &ds);

// The selection of sdsReestr and cdsRees read through it. A body that puts
// its own statement there gives the window's one back when it ends.
class RegistrySelection
{
public:
    // Both take `sql` and their parameters from `bind`; cdsRees opens at its
    // first row and its count is given.
    int Open(TDatamod &dm, const QString &sql, const std::function<void(platform::db::DataSetParams &)> &bind);
    // Both closed, the window's statement given back.
    void Close(TDatamod &dm);

private:
    QString m_savedText;
    bool m_textSaved = false;
};

} // namespace registries
