#include <gtest/gtest.h>
TEST(SilmApiPlaceholder, Builds) {}
