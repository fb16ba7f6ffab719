// The reference books' parts that the windows of other libraries use: the
// browser over a caller's small list, the find, and the workbook import.
#pragma once

class Registry;

void RegisterBookLinks(Registry &registry);
