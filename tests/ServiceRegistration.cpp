// The embedded service registers itself with COM before any test runs, as
// the Linux program does at its start.

#include <gtest/gtest.h>

#include "wbem/Service.h"

namespace {

class ServiceRegistration : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_GE(zv::wbem::registerService(zv::wbem::live::LiveSources{}), 0); }
};

const auto* const g_registration = ::testing::AddGlobalTestEnvironment(new ServiceRegistration);

} // namespace
