#pragma once

class Registry;

// The calls window's links: the window itself for the main window's two
// commands, and its input panel for the call-card protocol.
void RegisterAmbulance(Registry &registry);
