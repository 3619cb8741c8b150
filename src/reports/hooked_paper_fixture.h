#pragma once

#include "fetch/paper_fixture_test.h"
#include "reports/fetch_hooks.h"

namespace ad::reports {
namespace {

// The fetch tests' paper project with the reports' fetch functions in place;
// each test file keeps its own.
inline fetch::testing::PaperProject &sample()
{
    static fetch::testing::PaperProject s;
    installFetchHooks();
    return s;
}

} // namespace
} // namespace ad::reports
