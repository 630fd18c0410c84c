/*
 * Checks that the error text joins the origin and the message with " - ", as ThrowError builds it.
 */
#include "foundation/Error.h"

#include <gtest/gtest.h>

TEST(Error, TextNamesOrigin)
{
    try {
        ThrowError("TClass::Method()", "no temp folder specified");
        FAIL();
    } catch (const EVylaError &e) {
        EXPECT_EQ(e.Text(), "TClass::Method() - no temp folder specified");
    }
}
