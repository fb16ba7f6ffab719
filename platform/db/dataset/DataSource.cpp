#include "platform/db/dataset/DataSource.h"

#include "moc_DataSource.cpp"
