# A DBF file loaded into the table: B21 stays blank, so that the file's
# field names fill row 21 and each record fills one body row.
code        DBF
name        Загрузка DBF-файла
collection  Списки и отчеты
layout      1 1
page        landscape 1 1 1.5 1.5

B99         "Загрузка DBF-файла" | bold size=12
width       B 14
