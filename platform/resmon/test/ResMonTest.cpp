/*
 * Writes one register body, checks the words on both sides of the descriptor, then reads the
 * descriptor back.
 */
#include "ResMon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(ResMon, RegisterBodyCarriesTheDescriptorAtItsOffsets)
{
    // Longer than the 68-byte field, so 67 characters should survive.
    const std::string longName(100, 'r');
    const cResource r("uagate11", longName.c_str(), 4096, true, false, 80, 90, 95);
    unsigned char body[sResMonRegister::SIZE];
    // The nonzero fill exposes bytes the writer skips, which zeros could hide.
    std::memset(body, 0xEE, sizeof body);
    sResMonRegister::write(body, 7, r, 32);

    int32_t word = 0;
    std::memcpy(&word, body, 4);
    EXPECT_EQ(word, 7);
    // The count follows the resource number and the image: 4 + 124 = 128.
    std::memcpy(&word, body + 128, 4);
    EXPECT_EQ(word, 32);

    cResource back;
    ASSERT_TRUE(back.readImage(body + 4, cResource::IMAGE_SIZE));
    EXPECT_STREQ(back.m_processName, "uagate11");
    EXPECT_EQ(std::string(back.m_resourceName), longName.substr(0, cResource::RESOURCE_NAME_SIZE - 1))
        << "a long name is cut and stays terminated";
    EXPECT_EQ(back.m_capacity, 4096);
    EXPECT_EQ(back.m_sharedMemory, 1);
    EXPECT_EQ(back.m_standby, 0);
    EXPECT_EQ(back.m_minorPct, 80);
    EXPECT_EQ(back.m_majorPct, 90);
    EXPECT_EQ(back.m_criticalPct, 95);
    EXPECT_FALSE(back.readImage(body + 4, cResource::IMAGE_SIZE - 1));
}
