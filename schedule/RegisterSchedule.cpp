#include "schedule/RegisterSchedule.h"

#include "core/Registry.h"

void RegisterSchedule(Registry &)
{
}
