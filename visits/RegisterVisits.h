#pragma once

class Registry;

// The visit editor's openers as main-window commands.
void RegisterVisits(Registry &registry);
