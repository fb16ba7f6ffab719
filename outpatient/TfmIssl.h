// "Исследования": the investigation dates of the visit editor's current
// visit, kept in the visit row's DOCTOR_INFO as 18 ten-character slots. The
// window only changes cdsVisit in memory; the visit editor stores the visit.
#pragma once

#include "platform/ui/kit/Window.h"

#include <QDate>
#include <QString>

#include <array>

class QLabel;
class QPushButton;
class TDatamod;

namespace platform::ui { class NullableDateEdit; }

class TfmIssl : public platform::ui::kit::Window
{
public:
    static constexpr int kSlots = 18;
    static constexpr int kSlotWidth = 10;
    // An empty date field's ten characters.
    static constexpr QLatin1String kEmptySlot{"  .  .    "};

    TfmIssl(TDatamod &dm, QWidget *parent = nullptr);

    // Slot k (1..18).
    platform::ui::NullableDateEdit *slot(int k) const { return m_slots.at(k - 1); }
    QLabel *slotLabel(int k) const { return m_labels.at(k - 1); }

    // The 18 fields' texts joined, 180 characters.
    QString CodedText() const;

    void FormActivate();
    void dBloodExit();
    void bSaveClick();
    void bMemClick();
    void bSetClick();

    QPushButton *bSave = nullptr, *bCancel = nullptr, *bMem = nullptr, *bSet = nullptr;
    QWidget *pnlBlood = nullptr;

protected:
    void Showing() override;

private:
    void buildWindow();
    void setSlot(int k, const QString &text);
    void setSlot(int k, const QDate &date);
    QDate fluorography() const;
    bool over39() const;

    TDatamod &m_dm;
    std::array<platform::ui::NullableDateEdit *, kSlots> m_slots{};
    std::array<QLabel *, kSlots> m_labels{};
    bool m_activated = false;
};

namespace issl {
// The date in a slot's ten characters; invalid for an empty or foreign slot.
QDate SlotDate(const QString &codedText, int slot);
// Whole years from `birthday` to `day`: the days over 365.25, cut.
int AgeAt(const QDate &birthday, const QDate &day);
} // namespace issl
