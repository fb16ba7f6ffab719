// The ICD-10 classifier's edits without its window: a rubric renamed or
// deleted and a diagnosis changed, each found by its key and compared with
// the row as the window read it, so a save after another desk's change
// touches nothing. Runs on the connection's open transaction and throws
// platform::db::Error (UpdateConflict with the book's text when refused).
#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

namespace platform::db { class Connection; }

// Said when a rubric's delete finds it changed since the tree was read (a
// sub-rubric or a diagnosis added or taken away, the name changed).
inline constexpr const char *kRubricDeleteChangedText =
    "Раздел изменен другим пользователем: он не удален. Дерево разделов и диагнозы обновлены.";
inline constexpr const char *kRubricDeleteGoneText = "Раздел уже удален другим пользователем.";
inline constexpr const char *kRubricParentGoneText =
    "Раздел удален другим пользователем: новый раздел в него не добавлен. Дерево разделов обновлено.";
// Said when a diagnosis's save finds it changed or deleted since the list was read.
inline constexpr const char *kDiagnosisChangedText =
    "Диагноз изменен другим пользователем: изменения не сохранены. Список диагнозов обновлен, введенное "
    "осталось на панели: сверьте и сохраните снова.";
inline constexpr const char *kDiagnosisGoneText = "Диагноз удален другим пользователем: изменения не сохранены.";
inline constexpr const char *kDiagnosisDeleteChangedText =
    "Диагноз изменен другим пользователем: он не удален. Список диагнозов обновлен.";

// A rubric as the window shows it: a leaf, with these diagnoses.
struct RubricRead
{
    int Key = 0;
    QVariant Name;
    QVariant Description;
    QVector<int> Diagnoses; // ID_INDICES hung on it
};

class IndicesStore
{
public:
    explicit IndicesStore(platform::db::Connection &connection) : m_c(connection) {}

    // The rubric's place (N_LEFT) now, read by its key and held to the
    // commit: a new rubric goes under the one the window shows, wherever
    // another desk's rubrics have moved it.
    int PlaceOf(int key);
    void RenameRubric(int key, const QString &name, const QVariant &readName);
    // Deletes the rubric with its diagnoses (REFERENCE_DEL at the rubric's
    // own place, read under its lock) only while it is still a leaf holding
    // the name and the diagnoses read.
    void DeleteRubric(const RubricRead &read);
    void UpdateDiagnosis(int key, const QString &name, const QString &code, const QVariant &readName,
                         const QVariant &readCode);
    // Deletes the diagnosis while its name and code are as the list showed
    // them: else Error(UpdateConflict, kDiagnosisDeleteChangedText). False
    // when it is gone already.
    bool DeleteDiagnosis(int key, const QVariant &readName, const QVariant &readCode);

private:
    platform::db::Connection &m_c;
};
