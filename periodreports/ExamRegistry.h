// The examination registry of the fund (ZL_LIST 4.24): the cards of one
// period and insurer, one ZAP record per card and stage with its priced
// services, the account total in the head. `ExamRegistryRun` is the state of
// one run over the period dialog's run state; the dialog hands its controls
// over as `ExamRegistryOptions`, so a registry runs without the window.
#pragma once

#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

#include "platform/db/Params.h"
#include "platform/db/QueryResult.h"
#include "platform/db/dataset/PackedRow.h"
#include "periodreports/ExamRegistryText.h"

#include <vector>

namespace platform::db { class Statement; }

class TDatamod;

namespace periodreports {

class PeriodRunState;

// The support contact written first into CONTACT.
inline const QString RegistryContactText = QStringLiteral("Служба поддержки Vellor");

// What the period dialog's controls give the run.
struct ExamRegistryOptions
{
    int kind = 0;                 // ReportKind, 3..8
    QDate start, finish;          // DateEhStart, DateEhFinish
    QString insurer;              // EditSMO as typed
    bool otherTerritory = false;  // cbInog
    int orphanItem = 1;           // cbVidRee: 0 "сироты и ДБПР", 1 "сироты и ДНТЖС"
    bool orphanChoiceShown = false;
    bool weekly = false;          // cbWeek
    QString accountNumber;        // edSchet
    QDate accountDate;            // dteSchet, invalid when none
};

enum class ExamRegistryOutcome {
    Refused,  // a check failed or no number could be stored: no file
    Empty,    // no card: the message, no file
    Written,  // saved, the count and total shown
    Failed,   // an error: saved with the records so far, the error shown
};

// Whole calendar months from the earlier to the later date.
int MonthsBetween(const QDate &a, const QDate &b);
// The fund's age-group code; nullopt when it cannot be computed (a birth
// date after the examination).
std::optional<int> AgeGroupCodeOf(const QDate &birthday, const QDate &examDate);

class ExamRegistryRun
{
public:
    ExamRegistryRun(TDatamod &dm, PeriodRunState &state, const ExamRegistryOptions &options);
    ~ExamRegistryRun();

    // The case writer of a kind without one here (6 in-depth, 7
    // reproductive-health cards); while none is set those kinds run nothing.
    using CaseWriter = std::function<void(ExamRegistryRun &)>;
    static void SetCaseWriter(int kind, CaseWriter writer);
    static bool HasCaseWriter(int kind);

    // Checks, numbers, selects, writes and saves; `fileName` (the dialog's
    // LastRegistryFile) becomes the writer's name with ".xml" at the save.
    ExamRegistryOutcome Execute(QString &fileName);

    // Called with the position and the maximum; the run lets pending window
    // messages through after each card.
    std::function<void(int, int)> Progress;

    PeriodRunState &State;
    const ExamRegistryOptions Options;
    int CardCount = 0;
    int RecordPass = 0;
    int Stage = 1;
    double CaseAmount = 0;
    double ServicesSum = 0;
    double CaseTariff = 0;
    QString ProtocolText;
    // The record being written, in the file's bytes.
    examtext::RecordBytes Record;
    QStringList RecordLines() const { return Record.lines(); }

    // The price of the case by card type; 0 when no tariff row is found.
    double ExamTariff(int cardType);
    // The age group of the current card's patient at its start; the three
    // messages and 0 when it cannot be computed.
    int AgeGroupCode(const QDate &birthday, const QDate &examDate);
    // One CLS_MUSL element into Record, its price into ServicesSum.
    void WriteCaseServices(const QString &performingMoCode, const QString &serviceCode, const QDate &serviceDate,
                           const QString &specialityCode, const QString &specialityCodeV021,
                           const QVariant &doctorCode);
    // One ZAP record of the current card into Record.
    void WriteExamCase();
    // The records of an in-depth (kind 6) and a reproductive-health (kind 7)
    // card: the adult card's record with their own services and amounts.
    void WriteDeepExamCase();
    void WriteReproductiveExamCase();

    // The current card row (the card joined with its patient; a name both
    // carry reads the card's value). Tests point the run at rows of their own.
    void SetCards(platform::db::QueryResult rows);
    // The run's selection: its rows kept packed, each value converted when
    // the writers read it.
    void ReadCards(const QString &sql, const platform::db::Params &params);
    int CardRows() const { return m_packedCards ? int(m_packed.size()) : int(m_cards.rows.size()); }
    // The card columns the records of a kind (3, 4, 5 or 8) read: its
    // selection fetches these alone of the card's and the patient's.
    static const QSet<QString> &CardColumnsRead(int kind);
    // Those of them only the second-stage record of a card of both stages
    // reads: the selection leaves them to PreloadLookups, which reads them
    // for those cards alone.
    static const QSet<QString> &CardColumnsOfBothStages(int kind);
    void SetCurrentCard(int row) { m_row = row; }
    // A column the selection left out (not one of CardColumnsRead) is an
    // error, not an empty value.
    QVariant Value(const QString &column) const;
    QString Text(const QString &column) const;
    int Int(const QString &column) const;
    QDate Date(const QString &column) const;
    bool Filled(const QString &column) const;

    struct Doctor
    {
        QString snils, okato;
    };
    const Doctor *FindDoctor(const QVariant &code);

    // The first row of a look-up (no row: empty). Each statement is prepared
    // once for the run and kept; only its first row is read.
    platform::db::QueryResult FirstRow(const QString &sql, const platform::db::Params &params);

    // A tariff or price look-up's parameters, with the text that tells one
    // set of values from another.
    struct PriceQuery
    {
        QList<std::pair<QString, QVariant>> values;
        QString key;
        PriceQuery()
        {
            values.reserve(8);
            key.reserve(128);
        }
        void set(const QString &name, const QVariant &value);
    };
    // PRICE of the look-up's first row; nullopt without a row. Nothing
    // writes the tariffs during a run, so each look-up and values is read
    // once.
    std::optional<double> FirstPrice(const QString &sql, const PriceQuery &query);

    // The patients' constant parameters and the visits' diagnoses of every
    // selected card, read a hundred keys at a time; the records' look-ups
    // of those keys are then answered from them.
    void PreloadLookups();

    // What the service elements of the current card share, read once a card.
    struct CardFacts
    {
        QString own;  // the own organisation's four digits
        int ownNumber = 0;
        int cardKind = 0;
        QDate begin;
        QString sex;  // "М" or "Ж", as the tariffs hold it
        int department = 99;
    };
    const CardFacts &Facts();

    // A service's price look-up: the general row, or by sex when `sex` is
    // not null.
    struct ServicePriceKey
    {
        int cardKind, stage, lpu, department;
        qint64 day;
        QString code, sex;
        friend bool operator==(const ServicePriceKey &, const ServicePriceKey &) = default;
        friend size_t qHash(const ServicePriceKey &k, size_t seed = 0)
        {
            return qHashMulti(seed, k.cardKind, k.stage, k.lpu, k.department, k.day, k.code, k.sex);
        }
    };

private:
    class CaseWriting;
    std::optional<double> servicePrice(int cardKind, const QString &code, const QDate &date, int department,
                                       const QString &sex);
    platform::db::QueryResult constParams(int idp);
    platform::db::QueryResult firstDiagnosis(const QVariant &idv);
    platform::db::QueryResult diagnosisOfCode(const QVariant &idv, const QString &mkb);
    // "select * …" of the card and its patient narrowed to CardColumnsRead(kind);
    // the columns left out go into m_unselected.
    // The card's columns of CardColumnsOfBothStages(kind) go into m_laterColumns.
    QString narrowedSelection(const QString &sql, int kind, QSet<QString> &unselected);
    // A column of m_laterColumns of the current card; NULL for a card
    // without its row.
    QVariant laterValue(const QString &column) const;

    // The current card's column number (-1: none, or no current card); a
    // column the selection left out throws.
    int columnOf(const QString &column) const;
    // The column number of a name (-1: none, -2: left out by the selection).
    // The writers ask by the same literal names a million times a run: a
    // name is found by where its text lies, checked against a copy, before
    // it is hashed.
    int columnNumber(const QString &column) const;
    void forgetColumnNumbers() const;
    // The current packed card row, its parts found once a row; null when
    // the cards are not packed or the row cannot be read so.
    const platform::db::PackedRow::Reader *reader() const;

    void writeServiceList();
    void writeOwnTableCase(bool deep);
    void writeOncology();
    void protocolLine();
    QString sex() const;
    int department() const;

    TDatamod &m_dm;
    platform::db::QueryResult m_cards;
    bool m_packedCards = false;
    platform::db::RowLayout m_layout;
    std::vector<platform::db::PackedRow> m_packed;
    QHash<QString, int> m_columns;
    QSet<QString> m_unselected;
    struct ColumnSlot
    {
        const QChar *at = nullptr;
        QString name;  // a copy of the text at `at`
        int number = -1;
    };
    static constexpr int kColumnSlotBits = 12;
    static constexpr size_t kColumnSlots = size_t(1) << kColumnSlotBits;
    mutable std::vector<ColumnSlot> m_columnSlots;
    int m_row = -1;
    mutable platform::db::PackedRow::Reader m_reader;
    mutable int m_readerRow = -1;
    bool m_doctorsRead = false;
    QHash<int, Doctor> m_doctors;
    QHash<int, QString> m_insurerOkato, m_regionOkato;
    QHash<QString, std::shared_ptr<platform::db::Statement>> m_statements;
    QHash<QString, QHash<QString, std::optional<double>>> m_prices;  // by look-up, then values
    QHash<ServicePriceKey, std::optional<double>> m_servicePrices;
    QHash<ServicePriceKey, std::optional<double>> m_servicePricesEither;  // by sex, else the general
    // A case tariff's look-up by its values as numbers (which look-up,
    // then its values; the smallest number for NULL).
    struct TariffKey
    {
        qint64 v[7];
        friend bool operator==(const TariffKey &, const TariffKey &) = default;
        friend size_t qHash(const TariffKey &k, size_t seed = 0) { return qHashBits(k.v, sizeof k.v, seed); }
    };
    QHash<TariffKey, std::optional<double>> m_tariffs;
    CardFacts m_facts;
    int m_factsRow = -1;
    // Preloaded look-ups: a key read has its rows here (none when absent).
    QVector<platform::db::ColumnInfo> m_kinColumns, m_diseaseColumns;
    QHash<int, platform::db::Row> m_kin;
    QHash<int, QVector<platform::db::Row>> m_diseases;
    QSet<int> m_kinRead, m_diseasesRead;
    // The card columns read later (their table and fields), and their rows
    // by card ID.
    QString m_cardTable;
    // The narrowed selection's "from … where …" joined with DISEASES (empty:
    // the diagnoses are read by batches of keys), and its parameters.
    QString m_diagnosesFrom;
    platform::db::Params m_cardParams;
    QStringList m_laterColumns;
    QHash<QString, int> m_laterIndex;
    QHash<qint64, platform::db::Row> m_laterRows;
};

} // namespace periodreports
