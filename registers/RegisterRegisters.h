// What the registers library offers the others through the registry.
#pragma once

class Registry;

void RegisterRegisters(Registry &registry);
