// Fake translation and profile data for the capability analysis: endpoint
// 11 (profile 7, alias "alice@node") and endpoint 12 (profile 8, alias
// "bob@node"), both with encryption entries; profile 7 holds sequence ids
// 5 (subscriber data) and 9 (SIP data).
#pragma once

#include "DalDb.h"
#include "RssSubscriber.h"
#include "ShmEpEncryptTbl.h"
#include "ShmTestEnv.h"
#include "XlaSeed.h"
#include "XlaData.h"

#include <string>

namespace shmtest
{
inline bool seedCapsData(const std::string& dir)
{
    XLA::xlaSetDbPath(dir + "/translation.db");
    DAL::dalSetDbPath(dir + "/node.db");
    const std::string seed = dir + "/seed.txt";
    vyttest::writeFile(seed, "endpoint 11 8 profile=7\nalias alice@node 11\n"
                             "endpoint 12 8 profile=8\nalias bob@node 12\n");
    std::string error;
    return XLA::xlaSeedFile(seed, error) == 0 && RSS::SubSvcTblModifier::setSequenceIds(7, 5, 9) == RSS::RSS_OK &&
           XDM::ShmEpEncryptTblModifier::createEpEncrypt(XDM::ShmEpEncrypt(11, 0, 0, "")) &&
           XDM::ShmEpEncryptTblModifier::createEpEncrypt(XDM::ShmEpEncrypt(12, 0, 3, "bobs-key"));
}
} // namespace shmtest
