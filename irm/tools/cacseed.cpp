// cacseed <node database>: the sample CAC data of a fresh node, written only
// when the database holds no CAC group yet: site A (phones on 127.0.0.2)
// and site B (127.0.0.3) with an audio budget between them of one G.711
// call (83200 bit/s with the default packet interval and RTCP share). With
// the node's server setting (DAL_DB_URL) the data goes to that server, the
// file named unused.
#include "RdalCac.h"

#include "DalBackend.h"
#include "DalDb.h"
#include "DalNodeDb.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: cacseed <node database>\n");
        return 2;
    }
    DAL::dalSetDbPath(argv[1]);
    DAL::cDalConnection* db = RDAL::rdalConnection();
    if (db == nullptr)
    {
        // The server's connection string is not told (it may hold a secret).
        if (DAL::dalDbTarget().m_engine == DAL::eDalEngine::POSTGRES)
            std::fprintf(stderr, "cacseed: cannot reach the node database's server\n");
        else
            std::fprintf(stderr, "cacseed: cannot open %s\n", argv[1]);
        return 1;
    }
    DAL::cDalNodeStmt any(db, "SELECT COUNT(*) FROM rdal_cac_group");
    if (any.step() != DAL::eDalRow::ROW)
        return 1;
    if (any.columnInt(0) > 0)
        return 0;
    RDAL::sCacPolicyRow audio;
    audio.m_id = 10;
    audio.m_name = "siteA-siteB audio";
    audio.m_groupA = 1;
    audio.m_groupB = 2;
    audio.m_type = 1;
    audio.m_limitType = 1;
    audio.m_bwLimit = 83200;
    const bool ok = RDAL::rdalSeedCacGroup({1, "siteA", 0, -1}) == 0 && RDAL::rdalSeedCacGroup({2, "siteB", 0, -1}) == 0 &&
                    RDAL::rdalSeedCacGroupMember(1, "127.0.0.2", 32, "") == 0 &&
                    RDAL::rdalSeedCacGroupMember(2, "127.0.0.3", 32, "") == 0 && RDAL::rdalSeedCacPolicy(audio) == 0;
    if (!ok)
    {
        std::fprintf(stderr, "cacseed: the sample CAC data could not be written\n");
        return 1;
    }
    return 0;
}
