// What the report-table library offers the others through the registry.
#pragma once

class Registry;

void RegisterReports(Registry &registry);
