// The pickers of the initial-values window's coded fields: the reference
// book windows, handed to the window (core) through TfmInitial::Pickers.
#pragma once

// Fills TfmInitial::Pickers; the program calls it once at start-up.
void InstallInitialValuePickers();
