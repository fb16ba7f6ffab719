# Statements run one a row from column B of the body (row 101 on; B22 first when it holds one).
code        SQLB
name        SQL-запросы
collection  Загрузка справочников
layout      1 1
page        landscape 1 1 1.5 1.5

width       B 100
B100        "Текст SQL-запроса"
B99:B99     "SQL-запросы" | merge bold size=12 center
style       B100:B100 bold center middle wrap grid
