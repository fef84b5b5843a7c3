// Reply texts of the endpoint model's refusals: a catalogue entry with its
// arguments, or a fixed text, traced at level 2 with the result.
#pragma once

#include "AucString.h"
#include "XdmModelRows.h"
#include "XdmServerTrace.h"

namespace XDM
{
template <class... A>
XdmCatalogEnum xdmEndpointRefuse(AucString& reply, const char* function, XdmCatalogEnum result, int catalog,
                                 A... arguments)
{
    xdmCatalogReply(reply, catalog, arguments...);
    XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> result %d: %s", function, __LINE__, static_cast<int>(result),
                     -reply);
    return result;
}

inline XdmCatalogEnum xdmEndpointRefuseText(AucString& reply, const char* function, XdmCatalogEnum result,
                                            const char* text)
{
    reply = text;
    XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> result %d: %s", function, __LINE__, static_cast<int>(result), text);
    return result;
}

constexpr XdmCatalogEnum xdmResult(int number) { return static_cast<XdmCatalogEnum>(number); }
} // namespace XDM
