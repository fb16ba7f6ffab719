/*
 * Registers a picker for each of several fields of a visit, so that code holding only a field's
 * key can open the right reference book. A constant table describes the books; the registration
 * loop turns each row into a ReferenceBook and a callback that opens it and returns the picked
 * row. A new field of this sort needs just another table row.
 */
#include "references/VisitFieldPickers.h"

#include "core/Registry.h"
#include "references/ReferenceBooks.h"

namespace {

struct VisitPicker
{
    const char *key;
    int rightsKind;
    const char *tableName, *usageField, *dataSource, *generator;
    const char *caption, *addCaption, *renameCaption;
};

// The rows are filled by position, so a member added to or moved in VisitPicker has to be matched
// in each of them.
const VisitPicker kVisitPickers[] = {
    {"VISIT_PURPOSE", 1, "VISIT_PURPOSES", "PURPOSE", "dsVisitPurpopes", "spIDVisitPurpopes", "Цели посещения",
     "Новая цель посещения", "Изменение названия цели посещения"},
    {"VISIT_WHERE_SERV_KOD", 1, "VISIT_PLACE_SERVICE", "WHERE_SERV_KOD", "dsVisitPlaceService",
     "spIDVisitPlaceService", "Места обслуживания", "Новое место обслуживания",
     "Изменение названия места обслуживания"},
    {"VISIT_PAYMENT", 1, "PAYMENT_KIND", "PAYMENT", "dsPaymentKind", "spIDPaymentKind", "Виды оплаты",
     "Новый вид оплаты", "Изменение названия вида оплаты"},
    {"VISIT_RESULT", 1, "RESULTS", "RESULT", "dsResult", "spIDResult", "Результаты визита",
     "Новый вид рез-та визита", "Изменение названия вида рез-та визита"},
    {"VISIT_ANOTHER", 0, "HOSPITAL", "ANOTHER", "dsHospital", "spIDHospital", "ЛПУ", "Новое ЛПУ",
     "Изменение названия ЛПУ"},
    {"VISIT_TRAUMA", 1, "TRAUMA", "TRAUMA", "dsTrauma", "spIDTrauma", "Виды травм", "Новый вид травм",
     "Изменение названия вида травмы"},
    {"VISIT_OTDEL", 2, "PROFILK", "OTDEL", "dsProfilk", "spIDProfilk", "Профиль койки", "Новая запись",
     "Изменение названия"},
};

} // namespace

void RegisterVisitFieldPickers(Registry &registry)
{
    for (const VisitPicker &p : kVisitPickers) {
        ReferenceBook book;
        // Captions are Cyrillic and need decoding as UTF-8; the keys and database names are plain
        // ASCII, for which Latin-1 is enough.
        book.Caption = QString::fromUtf8(p.caption);
        book.TableName = QString::fromLatin1(p.tableName);
        book.DataSource = QString::fromLatin1(p.dataSource);
        book.GeneratorProc = QString::fromLatin1(p.generator);
        book.UsageTableName = QStringLiteral("VISITS");
        book.UsageFieldName = QString::fromLatin1(p.usageField);
        book.RightsKind = p.rightsKind;
        book.AddCaption = QString::fromUtf8(p.addCaption);
        book.RenameCaption = QString::fromUtf8(p.renameCaption);
        // The book is captured by value because the callback runs after this loop, when the local
        // variable is gone.
        registry.RegisterPicker(QString::fromLatin1(p.key), [book](QWidget *owner) -> std::optional<PickedRow> {
            ReferencePick pick;
            // A book closed without a choice gives an empty optional, which the caller can tell
            // from a picked row. The numeric code is handed over as text.
            if (!OpenReferenceBook(book, 0, owner, &pick))
                return std::nullopt;
            return PickedRow{pick.Id, QString::number(pick.Code), pick.Name};
        });
    }
}
