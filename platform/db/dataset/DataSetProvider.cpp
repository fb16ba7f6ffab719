#include "platform/db/dataset/DataSetProvider.h"

#include "moc_DataSetProvider.cpp"
