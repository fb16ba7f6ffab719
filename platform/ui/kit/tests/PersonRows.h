// The kit tests' rows: the PERSON table of the dataset script open in a
// client dataset, the boxes scripted.
#pragma once

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/ui/testkit/ScriptedMessages.h"

class PersonRows : public platform::db::testing::DatabaseTest
{
protected:
    PersonRows() : DatabaseTest(QStringLiteral(KIT_TEST_SCRIPT)) {}

    void SetUp() override
    {
        DatabaseTest::SetUp();
        previous = platform::ui::setMessageService(&messages);
        ds.SetConnection(&db);
        ds.SetCommandText("select ID, NAME, KOD from PERSON order by ID");
        ds.Open();
    }
    void TearDown() override
    {
        platform::ui::setMessageService(previous);
        DatabaseTest::TearDown();
    }

public:
    platform::ui::ScriptedMessages messages;
    platform::ui::MessageService *previous = nullptr;
    platform::db::ClientDataSet ds;
};
