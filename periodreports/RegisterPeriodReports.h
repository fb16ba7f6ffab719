// The period dialog's commands: "Реестр прикрепленных 2015" (acReesVF,
// ReportKind 12) and the examination registries "Реестр ДД работающих"
// (acReeRab, 3), "Реестр ДД детей-сирот" (acReesDet, 4), "Реестр ДД
// подростков" (acReesPodr, 5) and "Реестр по профосмотрам взрослых"
// (miProsm, 8), whose writer the dialog runs.
#pragma once

class Registry;

void RegisterPeriodReports(Registry &registry);
