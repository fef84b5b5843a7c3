// The process-memory table of the emergency-call manager applications.
#include "sipE911MgrAppl.h"
#include "sipKeyedHeapTable.h"
#include "sipTrace.h"

namespace
{
cSipKeyedHeapTable<cSipE911MgrAppl>& e911Table()
{
    static cSipKeyedHeapTable<cSipE911MgrAppl> table;
    return table;
}
} // namespace

int cSipE911MgrAppl::sipE911MgrAppInit()
{
    SIP_TRACE(SIP_TRC_INFO, "E911 manager table of %d entries", TABLE_SIZE);
    return e911Table().init(TABLE_SIZE);
}

int32_t cSipE911MgrAppl::entryCount() { return e911Table().count(); }

cSipE911MgrAppl* cSipE911MgrAppl::getNewE911MgrApp(const std::string& key) { return e911Table().add(key); }

cSipE911MgrAppl* cSipE911MgrAppl::findE911MgrAppByKey(const std::string& key) { return e911Table().find(key); }

bool cSipE911MgrAppl::freeE911MgrAppByKey(const std::string& key) { return e911Table().remove(key); }
