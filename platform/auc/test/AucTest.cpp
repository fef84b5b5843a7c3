// Texts with a capacity and the catalogue file reader (numbers, escapes,
// skipped lines, a missing file). The catalogue's own texts are tested with
// the provisioning trace.
#include "AucCatalogServer.h"
#include "AucString.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

TEST(AucString, CutToCapacityAndPrinted)
{
    AucString s(5);
    s = "abcdefgh";
    EXPECT_STREQ(-s, "abcd");
    s.print("%d-%s", 12, "xyz");
    EXPECT_STREQ(-s, "12-x");
    EXPECT_TRUE(s == "12-x");
    EXPECT_FALSE(s == nullptr);
    s.clear(false);
    EXPECT_STREQ(-s, "");
    AucString open;
    open = std::string(600, 'a').c_str();
    EXPECT_EQ(open.length(), 600);
    s = nullptr;
    EXPECT_STREQ(-s, "");
}

TEST(AucCatalogServer, ReadsNumberedTexts)
{
    char dir[] = "/tmp/auccatXXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    {
        std::ofstream f(std::string(dir) + "/t.cat");
        f << "# comment\n\n0\tzero %d\n2\tline\\nbreak \\\\ \\t.\n9\ttoo far\nx\tbad\n-1\tnegative\n1 no tab\n";
    }
    AucCatalogServer c;
    EXPECT_STREQ(c[0], "");
    EXPECT_FALSE(c.read(dir, "missing.cat", 3));
    ASSERT_TRUE(c.read(dir, "t.cat", 3));
    EXPECT_EQ(c.size(), 3);
    EXPECT_STREQ(c[0], "zero %d");
    EXPECT_STREQ(c[1], "");
    EXPECT_STREQ(c[2], "line\nbreak \\ \t.");
    EXPECT_STREQ(c[3], "");
    EXPECT_STREQ(c[-1], "");
    EXPECT_EQ(std::string(c.fileName()), std::string(dir) + "/t.cat");
    std::remove((std::string(dir) + "/t.cat").c_str());
    ::rmdir(dir);
}

// A path that opens but cannot be read (a directory) is refused and the
// catalogue keeps the texts it held.
TEST(AucCatalogServer, AFileThatCannotBeReadIsRefused)
{
    char dir[] = "/tmp/auccatXXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    {
        std::ofstream f(std::string(dir) + "/t.cat");
        f << "0\tkept\n";
    }
    ASSERT_EQ(::mkdir((std::string(dir) + "/d.cat").c_str(), 0700), 0);
    AucCatalogServer c;
    ASSERT_TRUE(c.read(dir, "t.cat", 2));
    EXPECT_FALSE(c.read(dir, "d.cat", 2));
    EXPECT_STREQ(c[0], "kept");
    EXPECT_EQ(std::string(c.fileName()), std::string(dir) + "/t.cat");
    ::rmdir((std::string(dir) + "/d.cat").c_str());
    std::remove((std::string(dir) + "/t.cat").c_str());
    ::rmdir(dir);
}
