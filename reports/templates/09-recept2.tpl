# The prescription with a fresh series and number (the second print
# command, and the report-table window's fill "РЕЦЕПТ2").
code        рецепт2
name        Рецепт (серия и номер)
collection  Бланки документов
include     recept.inc
