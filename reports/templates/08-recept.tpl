# The preferential prescription (the first print command, and the
# report-table window's fill "РЕЦЕПТ").
code        рецепт
name        Рецепт
collection  Бланки документов
include     recept.inc
