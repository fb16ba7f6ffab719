#include "core/DataSetProvider.h"

#include "moc_DataSetProvider.cpp"
