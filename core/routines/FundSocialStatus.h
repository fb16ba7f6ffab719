// The fund's social status (the STATUS of its register's answers and of the
// insurers' files) as the clinic's SOCIAL_STATUS_KOD: one map for every
// reader of those files.
#pragma once

#include <QStringView>

#include <optional>

// A number n maps 2→3, 3→5, 5→2, 6→16, 7→13, 8→15, 9→12, any other stays n;
// "A" gives 2 when `current` is empty or 1 and keeps it otherwise, "B" and
// "D" 16, "C" 11; any other text keeps `current`. Blanks around the text do
// not count.
std::optional<int> FundSocialStatus(QStringView status, std::optional<int> current = std::nullopt);
