// The card's side of the KLADR pickers and the address search (their
// windows stand in as test links), the KLADR codes typed by hand, and the
// registration address composed from the card (F4).
#include "app/tests/assembled/CardFieldsFixture.h"
#include "references/api/ReferenceLinks.h"

#include <QAction>
#include <QComboBox>

namespace {

using platform::db::ClientDataSet;
using platform::db::DataSetState;

// Checks how the patient card fills its address fields from the KLADR pickers, the address search,
// codes typed by hand and F4. SetUp() adds localities and a street to the reference books; each
// test stores a patient and shows the card. Instead of the real windows a test registers a lambda
// under the link's name, and the card calls it as it would the window. The lambda notes what it
// was given and answers, and the test then reads the card's record, labels, focus or the saved
// row.
class CardAddressTest : public CardFieldsTest
{
protected:
    void SetUp() override
    {
        CardFieldsTest::SetUp();
        addBooks();
        // The first two digits of a code are its region: 22, 01 and 00 here. Code 00 serves the
        // case of an unknown territory, and 01 must appear only when the whole classifier is
        // offered.
        for (const auto &[socr, name, code] : {std::tuple{"г", "Бийск", "2200000100000"},
                                               std::tuple{"аул", "Хакуринохабль", "0100000000000"},
                                               std::tuple{"с", "Ничейное", "0012300000000"}})
            main().execute(QStringLiteral("INSERT INTO KLADR (SOCR, DISPLAY_NAME, CODE) VALUES (?, ?, ?)"),
                           {QString::fromUtf8(socr), QString::fromUtf8(name), QString::fromLatin1(code)});
        main().execute(QStringLiteral("INSERT INTO KLADRS (SOCR, DISPLAY_NAME, CODE) VALUES (?, ?, ?)"),
                       {QStringLiteral("ул"), QStringLiteral("Мира"), QStringLiteral("22000001000000100")});
    }
    // The codes the picker's dataset offers when it opens, and its answer.
    static QStringList codes(const char *dataSet)
    {
        // The rows are read by index with ValueAt(), which leaves the dataset's current row alone,
        // and sorted, so the checks do not depend on the dataset's order.
        QStringList out;
        ClientDataSet *ds = Datamod->dataSet(QString::fromLatin1(dataSet));
        const int code = ds->FieldByName(QStringLiteral("CODE")).Index();
        for (int row = 0; row < ds->RecordCount(); ++row)
            out << ds->ValueAt(row, code).toString();
        out.sort();
        return out;
    }
};

// Region 22 offers its two codes only. A territory the book does not have, 77, falls back to the
// codes beginning with 00, and an empty one opens no picker at all.
TEST_F(CardAddressTest, TheLocalityPickerOffersTheTerritorysRegionAndPicks)
{
    addPatient(1, QStringLiteral("Приезжий"), QStringLiteral("Иван"), {}, [](auto &row) {
        row.set(QStringLiteral("REGION_KOD"), 22);
    });
    TfmMain &w = showCard(1);
    QStringList offered;
    int mode = -1;
    // The picker answers through the dataset: it moves FcdsNPunktKLADR to the chosen row and
    // returns true, and the card then takes CODE from that row. The dataset is open only while the
    // picker runs.
    registry().SetLink(links::KladrLocalityPicker, [&](QWidget *, int editMode) {
        offered = codes("FcdsNPunktKLADR");
        mode = editMode;
        Datamod->dataSet(QStringLiteral("FcdsNPunktKLADR"))->Locate(QStringLiteral("CODE"), QStringLiteral("2200000100000"));
        return true;
    });
    QTest::mouseDClick(w.edDBNPunktKLADR, Qt::LeftButton);
    EXPECT_EQ(offered, (QStringList{QStringLiteral("2200000000000"), QStringLiteral("2200000100000")}));
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(field("KLADR").toString(), QStringLiteral("2200000100000"));
    EXPECT_EQ(w.laNPunktKLADR->text(), QStringLiteral("г.Бийск"));
    EXPECT_EQ(focused(), w.edDBStreetKodKLADR);
    EXPECT_FALSE(Datamod->dataSet(QStringLiteral("FcdsNPunktKLADR"))->Active()) << "closed after the picker";

    // A territory missing from the book: the codes of region "00".
    w.acCancelUpdateExecute();
    w.edDBRegion->setText(QStringLiteral("77"));
    QTest::mouseDClick(w.edDBNPunktKLADR, Qt::LeftButton);
    EXPECT_EQ(offered, QStringList{QStringLiteral("0012300000000")});
    w.acCancelUpdateExecute();

    // From the menu the whole classifier, nothing written.
    showCard(1);
    w.aclPatientsUpdate();
    // Opened from the menu, the picker gets mode 1 and all four localities. It still returns true
    // here, and the card must not take that as a choice: the record stays in Browse.
    platform::ui::testkit::triggerAction(&w, QStringLiteral("milNPunktKLADR"));
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(offered.size(), 4);
    EXPECT_EQ(dm->cdsPatient->State(), DataSetState::Browse);

    // Without a territory the card says so and goes to it.
    w.edDBRegion->setText(QString());
    // Emptied beforehand, so that it stays empty only if the picker was not called.
    offered.clear();
    QTest::mouseDClick(w.edDBNPunktKLADR, Qt::LeftButton);
    EXPECT_TRUE(offered.isEmpty());
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не введен регион")});
    EXPECT_EQ(focused(), w.edDBRegion);
}

// F3 in the street field opens the picker with the streets of the chosen locality. The prefix is
// the first 11 digits of the locality's 13: 2200000100000 gives 22000001000, and the street
// 22000001000000100 begins with it.
TEST_F(CardAddressTest, TheStreetPickerOffersTheLocalitysStreets)
{
    addPatient(1, QStringLiteral("Приезжий"), QStringLiteral("Иван"), {}, [](auto &row) {
        row.set(QStringLiteral("REGION_KOD"), 22).set(QStringLiteral("KLADR"), QStringLiteral("2200000100000"));
    });
    TfmMain &w = showCard(1);
    QStringList offered;
    QString prefix;
    registry().SetLink(links::KladrStreetPicker, [&](QWidget *, int, const QString &localityPrefix) {
        offered = codes("FcdsStreetKLADR");
        prefix = localityPrefix;
        // No row is looked up here: the only street offered is already the current one, so
        // returning true picks it.
        return !offered.isEmpty();
    });
    w.edDBStreetKodKLADR->setFocus();
    QTest::keyClick(w.edDBStreetKodKLADR, Qt::Key_F3);
    EXPECT_EQ(prefix, QStringLiteral("22000001000"));
    EXPECT_EQ(offered, QStringList{QStringLiteral("22000001000000100")});
    EXPECT_EQ(field("KLADRS").toString(), QStringLiteral("22000001000000100"));
    EXPECT_EQ(w.laStreetKLADR->text(), QStringLiteral("ул.Мира"));
    EXPECT_EQ(focused(), w.edDBHouse);
}

// Leaving the field with an unknown code gives a message and brings the focus back, but the typed
// text is not erased, so it can be corrected. A known code then passes and fills the label.
TEST_F(CardAddressTest, ATypedKladrCodeIsCheckedButKept)
{
    addPatient(1, QStringLiteral("Приезжий"), QStringLiteral("Иван"), {}, [](auto &row) {
        row.set(QStringLiteral("REGION_KOD"), 22);
    });
    TfmMain &w = showCard(1);
    typeInto(w.edDBNPunktKLADR, QStringLiteral("2299999999999"));
    leave(w.edDBNPunktKLADR, w.edDBMedCard);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Такой код отсутствует в справочнике")});
    EXPECT_EQ(w.edDBNPunktKLADR->text(), QStringLiteral("2299999999999"));
    EXPECT_EQ(focused(), w.edDBNPunktKLADR);
    typeInto(w.edDBNPunktKLADR, QStringLiteral("2200000100000"));
    leave(w.edDBNPunktKLADR, w.edDBMedCard);
    EXPECT_EQ(w.laNPunktKLADR->text(), QStringLiteral("г.Бийск"));
}

// One command fills the actual address, where only the text is taken; the other fills the
// registration address, where the territory, codes, house, building and flat are taken too. The
// caption tells which of them called the search.
TEST_F(CardAddressTest, TheAddressSearchFillsTheRegistrationOrTheActualAddress)
{
    addPatient(1, QStringLiteral("Переехавший"), QStringLiteral("Иван"), {}, [](auto &row) {
        savable(row);
        row.set(QStringLiteral("REGION_KOD"), 105).set(QStringLiteral("NAS_PUNKT_KOD"), 7);
    });
    TfmMain &w = showCard(1);
    QString caption;
    // The same full answer is returned to both commands, so any difference in the card comes from
    // the card and not from the search.
    registry().SetLink(links::AddressSearch, [&caption](QWidget *, const QString &title) {
        caption = title;
        AddressChoice c;
        c.region = QStringLiteral("Алтайский край");
        c.regionNumber = 22;
        c.locality = QStringLiteral("г. Бийск");
        c.localityCode = QStringLiteral("2200000100000");
        c.street = QStringLiteral("ул. Мира");
        c.streetCode = QStringLiteral("22000001000000100");
        c.house = QStringLiteral("5");
        c.building = QStringLiteral("А");
        c.flat = QStringLiteral("12");
        return std::optional<AddressChoice>(c);
    });
    w.aclPatientsUpdate();
    platform::ui::testkit::triggerAction(&w, QStringLiteral("GetFullAddrFakt"));
    EXPECT_EQ(caption, QStringLiteral("Адрес фактический"));
    // The parts are joined with commas; the building is put in quotes after "кор." and the flat
    // follows "кв." without a space.
    const QString text = QStringLiteral("Алтайский край, г. Бийск, ул. Мира, 5, кор. \"А\", кв.12");
    EXPECT_EQ(w.edFaktAdr->text(), text);
    EXPECT_EQ(field("REGION_KOD").toInt(), 105) << "the actual address changes nothing else";
    EXPECT_EQ(focused(), w.cbDBLocality);

    platform::ui::testkit::triggerAction(&w, QStringLiteral("acGetFullAddr"));
    EXPECT_EQ(caption, QStringLiteral("Адрес регистрации"));
    w.SavePatient();
    // Reads the table and not the card, so the checks below cover what SavePatient() really wrote.
    const auto column = [this](const char *name) {
        return main().scalar(QStringLiteral("SELECT %1 FROM PATIENT WHERE IDP = 1").arg(QString::fromLatin1(name)));
    };
    EXPECT_EQ(column("FULL_ADDRESS").toString(), text);
    EXPECT_EQ(column("FAKT_ADRES").toString(), text);
    EXPECT_EQ(column("REGION_KOD").toInt(), 22) << "the territory of F_ID 100 + the region number";
    EXPECT_EQ(column("KLADR").toString(), QStringLiteral("2200000100000"));
    EXPECT_EQ(column("KLADRS").toString(), QStringLiteral("22000001000000100"));
    EXPECT_EQ(column("LOCALITY_NAME").toString(), QStringLiteral("Городская"));
    EXPECT_EQ(column("HOUSE_NUMBER").toInt(), 5);
    EXPECT_EQ(column("KORPUS_NAME").toString(), QStringLiteral("А"));
    EXPECT_EQ(column("FLAT_NUMBER").toInt(), 12);

    // Without the search window its commands are disabled.
    registry().SetLink(links::AddressSearch, {});
    w.aclPatientsUpdate();
    EXPECT_FALSE(w.actionNamed(QStringLiteral("acGetFullAddr"))->isEnabled());
}

// The address is put together from the stored codes: the locality code gives "Барнаул", the street
// code "Ленина", then come house 5, building А and flat 12. Here the names stand without "г." or
// "ул.", unlike in the text from the address search.
TEST_F(CardAddressTest, F4ComposesTheRegistrationAddressOnlyWhenItIsBlank)
{
    addPatient(1, QStringLiteral("Адресов"), QStringLiteral("Иван"), {}, [](auto &row) {
        row.set(QStringLiteral("REGION_KOD"), 22)
            .set(QStringLiteral("KLADR"), QStringLiteral("2200000000000"))
            .set(QStringLiteral("KLADRS"), QStringLiteral("22000001023000100"))
            .set(QStringLiteral("HOUSE_NUMBER"), 5)
            .set(QStringLiteral("KORPUS_NAME"), QStringLiteral("А"))
            .set(QStringLiteral("FLAT_NUMBER"), 12);
    });
    TfmMain &w = showCard(1);
    platform::ui::testkit::triggerAction(&w, QStringLiteral("acFullAdr"));
    EXPECT_EQ(w.edFullAdr->text(), QStringLiteral("Барнаул, Ленина, 5, кор. \"А\", кв.12"));
    EXPECT_EQ(focused(), w.edFullAdr);

    // A typed address stays; entering an empty actual address copies it.
    typeInto(w.edFullAdr, QStringLiteral("где-то"));
    platform::ui::testkit::triggerAction(&w, QStringLiteral("acFullAdr"));
    EXPECT_EQ(w.edFullAdr->text(), QStringLiteral("где-то"));
    w.edFaktAdr->setFocus();
    // Moving the focus into the field is enough to copy the registration address, because the
    // actual one was empty. Enter then goes on to the next field.
    EXPECT_EQ(w.edFaktAdr->text(), QStringLiteral("где-то"));
    QTest::keyClick(w.edFaktAdr, Qt::Key_Return);
    EXPECT_EQ(focused(), w.cbDBLocality);
}

} // namespace
