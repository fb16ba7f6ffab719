// What the classifiers' windows offer the rest of the program: the
// attachment dialog ("acPrikrep") and, relabelled, the death mark dialog.
#pragma once

class Registry;

void RegisterClassifiers(Registry &registry);
