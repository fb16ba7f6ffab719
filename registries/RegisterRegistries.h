#pragma once

class Registry;

// The main window's registry commands (each sets RegistryMode and shows
// fmReestr modally).
void RegisterRegistries(Registry &registry);
