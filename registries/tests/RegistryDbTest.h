// The data module on fresh databases for the registry tests: the registries'
// output folder a temporary one, the clinic codes the test's own (given back
// afterwards), and no registry file left from an earlier run.
#pragma once

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/testing/DatamodTest.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <tuple>

class RegistryDbTest : public core::testing::DatamodTest
{
protected:
    RegistryDbTest(int hospital, int clinic) : m_hospital(hospital), m_clinic(clinic) {}

    void SetUp() override
    {
        DatamodTest::SetUp();
        if (HasFatalFailure())
            return;
        startWithoutLogin();
        ASSERT_TRUE(dm->IsConnected());
        ASSERT_TRUE(out.isValid());
        dm->BackupPathTab = out.path();
        m_saved = {HospitalLpuCode, CurrentLpuCode, CurrentLpuKind};
        HospitalLpuCode = m_hospital;
        CurrentLpuCode = m_clinic;
        RegistryFolder.clear();
        RegistryFileName.clear();
    }
    void TearDown() override
    {
        std::tie(HospitalLpuCode, CurrentLpuCode, CurrentLpuKind) = m_saved;
        DatamodTest::TearDown();
    }

    QTemporaryDir out;

private:
    int m_hospital;
    int m_clinic;
    std::tuple<int, int, QString> m_saved;
};
