// Call sites for the catalogue checker's own test; never compiled.
#include "XdmSample.h"

namespace
{
constexpr int kSampleExists = 10;
const char* sampleKeyword() { return "sample"; }
} // namespace

XdmCatalogEnum XdmSample::create(int32_t rows, const char* table)
{
    xdmCatalogReply(m_reply, kSampleExists, sampleKeyword(), -m_identifier);
    XDM_TRACE_CATALOG("XdmSample::create", XDM_LEVEL_FLOW, 11, static_cast<int>(rows), table);
    XDM_TRACE_CATALOG("XdmSample::create", XDM_LEVEL_FLOW, 11, table, rows);
    failWith(kSampleMissing, 12);
    failWith(kSampleMissing, 99, -m_identifier);
    XDM_TRACE_CATALOG("XdmSample::create", XDM_LEVEL_FLOW, 13, m_list.size());
    // The number is picked at run time: rows of 5 gives 14, rows of 0 or below gives 12, and both
    // share this one argument list.
    XDM_TRACE_CATALOG("XdmSample::create", XDM_LEVEL_FLOW, rows > 0 ? 14 : 12, -m_identifier);
    XDM_TRACE_CATALOG("XdmSample::create", XDM_LEVEL_FLOW, 16, table);
    XDM_TRACE_CATALOG("XdmSample::create", XDM_LEVEL_FLOW, 16);
    return helper(15, rows);
}

XdmCatalogEnum XdmSample::helper(int catalog, int32_t rows)
{
    // The number is the caller's: create passes 15, so that literal stands at the call and not in
    // this trace.
    XDM_TRACE_CATALOG("XdmSample::helper", XDM_LEVEL_FLOW, catalog, -m_identifier, rows);
    // The only result here, so create returns it too when it reaches its last line.
    return XDM_CAT_SUCCESS;
}
