// The portal's conference data: which conferences are SCC conferences, and
// the body one subscriber gets.
#include "DalDb.h"
#include "DvpcdalConference.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <string>

TEST(DvpcdalConference, SccMarksAreKeptChangedAndRemoved)
{
    DAL::dalSetDbPath(vyttest::makeTempDirForProcess("dalconf_") + "/node.db");
    EXPECT_FALSE(DVPCDAL::isSccConference("5000")) << "an unknown conference is none";
    EXPECT_FALSE(DVPCDAL::isSccConference(""));
    EXPECT_FALSE(DVPCDAL::isSccConference(nullptr));
    ASSERT_EQ(DVPCDAL::setConference("5000", true), 0);
    ASSERT_EQ(DVPCDAL::setConference("5001", false), 0);
    EXPECT_TRUE(DVPCDAL::isSccConference("5000"));
    EXPECT_FALSE(DVPCDAL::isSccConference("5001"));
    ASSERT_EQ(DVPCDAL::setConference("5000", false), 0);
    EXPECT_FALSE(DVPCDAL::isSccConference("5000"));
    EXPECT_EQ(DVPCDAL::setConference("", true), -1);
    // An identity is data, never part of the statement.
    ASSERT_EQ(DVPCDAL::setConference("x'); DROP TABLE dvpcdal_conference; --", true), 0);
    EXPECT_TRUE(DVPCDAL::isSccConference("x'); DROP TABLE dvpcdal_conference; --"));
    EXPECT_FALSE(DVPCDAL::isSccConference("5001"));
    EXPECT_EQ(DVPCDAL::removeConference("5001"), 0);
    EXPECT_EQ(DVPCDAL::removeConference("5001"), 1);
}

TEST(DvpcdalConference, BodyIsCopiedCutAndTerminated)
{
    const DVPROC::sSubscription entry{DVPROC::DVP_SUB_NOTIFY, 7, 0};
    char out[8];
    EXPECT_EQ(DVPCDAL::updateXML("<info/>", entry, out, sizeof out), 7u);
    EXPECT_EQ(std::string(out), "<info/>");
    EXPECT_EQ(DVPCDAL::updateXML("<conference-info/>", entry, out, sizeof out), 7u);
    EXPECT_EQ(std::string(out), "<confer");
    EXPECT_EQ(DVPCDAL::updateXML(nullptr, entry, out, sizeof out), 0u);
    EXPECT_EQ(std::string(out), "");
    EXPECT_EQ(DVPCDAL::updateXML("x", entry, nullptr, 0), 0u);
}
