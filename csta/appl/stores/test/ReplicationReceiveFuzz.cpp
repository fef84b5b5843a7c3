// Any bytes as a replication message from the partner: refused, or applied
// within the bytes received.
#include "CstaAppSessionRecord.h"
#include "CstaConnectionRecord.h"
#include "CstaControl.h"
#include "CstaMsgTypes.h"
#include "CstaReplication.h"
#include "CstaStoreFiles.h"
#include "DalDb.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        char dir[] = "/tmp/ctigate_replfuzzXXXXXX";
        if (::mkdtemp(dir) == nullptr)
            return false;
        SetCstaStoreDir(dir);
        DAL::dalSetDbPath(std::string(dir) + "/node.db");
        CstaConnectionRecord::setInstance(12);
        CstaAppSessionRecord::setInstance(12);
        cstaControl.m_mateLogicalName = "ctigate11";
        return CstaConnectionRecord::rebuildMappingObjects() == 0 && CstaAppSessionRecord::rebuildMappingObjects() == 0;
    }();
    if (!ready)
        abort();
    static cReplicationT receiver;
    VytComMsgInfo_t info{};
    std::snprintf(info.senderName, sizeof info.senderName, "ctigate11@1");
    receiver.handle(&info, SRS_CTIGATE_MSG_REPLICATION, data, size);
    sRemoteMethodCall call;
    if (CstaDeserializeCall(data, size, call))
    {
        const std::string again = CstaSerializeCall(call);
        if (again.size() != size)
            abort();
    }
    return 0;
}
