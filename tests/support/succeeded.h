#pragma once
// Checks an eng::Result in a test so that a failure prints its reason:
//     ASSERT_TRUE(Succeeded(run.LoadScene("NSK")));
#include <gtest/gtest.h>

#include "engine/core/result.h"

namespace trolleysim_test {

template <class T>
::testing::AssertionResult Succeeded(const eng::Result<T>& r) {
    if (r) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << r.error();
}

}  // namespace trolleysim_test
