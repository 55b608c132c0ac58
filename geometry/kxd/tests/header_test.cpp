// The public header compiles on its own.
#include "kx/kxd.h"

#include <gtest/gtest.h>

TEST(Header, CompilesAlone) {
    KxVECTOR p{0.5, 1.5, -0.5}, r;
    KxPaNormalize(&r, &p);
    EXPECT_EQ(r.y, 0.5);
}
