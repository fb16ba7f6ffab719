-- The diagnosis editor writes a diagnosis's character and dispensary state
-- as their positions in its own lists; the visit editor's diagnosis list
-- reads their names back from these two books, so a new database gets them
-- under those positions. State 3 (not under observation) has no name.

-- @section data

INSERT INTO DISEASES_CHARACTER (ID, NAME) VALUES (0, 'Острое');
INSERT INTO DISEASES_CHARACTER (ID, NAME) VALUES (1, 'Установлен ранее');
INSERT INTO DISEASES_CHARACTER (ID, NAME) VALUES (2, 'Отсутствует');
INSERT INTO DISEASES_CHARACTER (ID, NAME) VALUES (3, 'Установлен впервые');
SET GENERATOR GEN_DISEASES_CHARACTER TO 3;

INSERT INTO DISP_TYPES (ID, NAME) VALUES (0, 'Состоит');
INSERT INTO DISP_TYPES (ID, NAME) VALUES (1, 'Взят');
INSERT INTO DISP_TYPES (ID, NAME) VALUES (2, 'Снят');
SET GENERATOR GEN_DISP_TYPES_ID TO 3;
