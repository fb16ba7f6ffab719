// The period dialog's commands: "Реестр прикрепленных 2015" (acReesVF,
// ReportKind 12).
#pragma once

class Registry;

void RegisterPeriodReports(Registry &registry);
