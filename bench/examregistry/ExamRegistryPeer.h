// The examination registry's peer: the same file the registry writes for
// the bench's adults' cards (kind 3), read and written through the client
// library alone. The registry number taken and stored as the registry takes
// it, one joined selection (each card with its patient and the patient's
// constant parameters), the visits' diagnoses of the selected cards, the
// doctors and the kind's tariffs read once into maps, and the XML lines
// built by hand in code page 1251 and written aside, then renamed.
#pragma once

#include "bench/common/RawFirebird.h"

#include <QByteArray>
#include <QDate>
#include <QString>

namespace exampeer {

// What the bench gives the registry's run.
struct Settings
{
    int clinicCode = 172;          // the current clinic; no reporting code
    QByteArray insurer = "12";     // insurer 12's cards also go under 7
    QDate start{2024, 3, 1}, finish{2024, 3, 31};
    QDate today{2024, 4, 5};
    QByteArray contact = "Служба поддержки Vellor";
};

// Writes the registry's file into `folder` (its name as the registry makes
// it, with the number taken); `fileName` gets the name. The number of cards
// counted. A card that takes a branch the peer leaves out (another kind or
// stage 3, another territory's policy, a newborn, a name written "НЕТ", an
// identity document, a dispensary observation, a suspected cancer, a
// refused service, rules before May 2019, a text outside code page 1251's
// letters) stops the run: the bench's cards have none.
long Write(rawfb::Attachment &a, const Settings &s, const QString &folder, QString *fileName);

} // namespace exampeer
