#include "core/DataSource.h"

#include "moc_DataSource.cpp"
