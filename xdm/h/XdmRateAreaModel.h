// XDM::XdmRateArea: the model of rate areas (category 13, RATE_AREA_T).
// Its constructor sets the category; every command step it does not
// override answers with XdmModel's defaults. Its class functions name and
// find a rate area for the models that key routes by the caller's
// rate-area group.
#pragma once

#include "AucString.h"
#include "XdmKeywords.h"
#include "XdmModel.h"

#include <cstdint>

namespace XDM
{
class XdmRateArea : public XdmModel
{
public:
    XdmRateArea() { setModelType(XDM_MODEL_RATE_AREA); }

    // The rate area's identification; 1026 with "NoObject" when nothing
    // identifies one.
    static XdmCatalogEnum identify(AucString& text, int32_t id, int32_t groupId, int32_t group,
                                   const AucString& name, const AucString& npaNxx);
    // The rate area from whatever of id, group id, group (-2 not given),
    // name and NPA-NXX is given, the others filled in from its row: 0 when
    // found, 1026 when not.
    static XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                   int32_t& groupId, int32_t& group, AucString& name, AucString& npaNxx,
                                   AucString* condition = nullptr);
    // a is -1 or above 0, else b is above 0.
    static bool validateGroup(int32_t a, int32_t b) { return a == -1 || a > 0 || b > 0; }
};
} // namespace XDM
