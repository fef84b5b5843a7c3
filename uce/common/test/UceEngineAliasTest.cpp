// The node's call-engine aliases are told apart from other names exactly: a
// name that only begins like an engine's is none.
#include <gtest/gtest.h>

#include <cstring>

#include "UceEngineAlias.h"
#include "UceGlobals.h"

TEST(UceEngineAliasTest, OnlyTheNodesEngineNamesMatch)
{
    const char* const savedName = my_logical_name;
    char savedAlias[sizeof My_alias_with_backup];
    std::memcpy(savedAlias, My_alias_with_backup, sizeof savedAlias);
    my_logical_name = "uce1";
    std::memset(My_alias_with_backup, 0, sizeof My_alias_with_backup);
    std::strcpy(My_alias_with_backup, "ucebk1");
    struct Case
    {
        const char* alias;
        bool engine;
    };
    for (const Case c : {Case{"uce1", true}, Case{"uce2", true}, Case{"uce4", true}, Case{"ucebk2", true},
                         Case{"uce20", false}, Case{"uce29", false}, Case{"uce2x", false}, Case{"uce", false},
                         Case{"ucebk20", false}, Case{"uce5", false}, Case{"uagate11", false}, Case{"", false},
                         Case{"UCE2", false}}) {
        EXPECT_EQ(uceIsOwnEngineAlias(c.alias), c.engine) << c.alias;
    }
    EXPECT_FALSE(uceIsOwnEngineAlias(nullptr));
    // A 16-character alias field need not be terminated: it is read to its
    // end, never beyond.
    char field[16];
    std::memset(field, 'u', sizeof field);
    EXPECT_FALSE(uceIsOwnEngineAlias(field, sizeof field));
    char withTail[20] = {};
    std::memcpy(withTail, "uce2", 4);
    EXPECT_TRUE(uceIsOwnEngineAlias(withTail, 16));
    // The engine's own names count too, under whatever name it runs.
    my_logical_name = "callcore7";
    std::strcpy(My_alias_with_backup, "callbk7");
    EXPECT_TRUE(uceIsOwnEngineAlias("callcore7"));
    EXPECT_TRUE(uceIsOwnEngineAlias("callbk7"));
    EXPECT_FALSE(uceIsOwnEngineAlias("callcore70"));
    my_logical_name = savedName;
    std::memcpy(My_alias_with_backup, savedAlias, sizeof savedAlias);
}
