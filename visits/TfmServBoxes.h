// The services window's three kinds of box besides the error box.
#pragma once

#include <QString>

namespace visits::servbox {

// A plain message under the program's title.
void plain(const QString &text);
// "Ошибка" with an OK button and no icon.
void errorOk(const QString &text);
// "Такой код отсутствует в справочнике" (error box).
void notFound();

} // namespace visits::servbox
