// XDM::XdmIntercept: the model of intercepts (category 21, INTERCEPT_T).
// Its constructor sets the category; every command step it does not
// override answers with XdmModel's defaults. The class look-ups name an
// intercept, complete its id and name, and count the treatments a call
// sent to it can get (its own and those of its default intercept).
#pragma once

#include "AucString.h"
#include "XdmKeywords.h"
#include "XdmServiceRegion.h"

#include <cstdint>

namespace XDM
{
class XdmIntercept : public XdmServiceRegion
{
public:
    XdmIntercept() { setModelType(XDM_MODEL_INTERCEPT); }

    // The frame's identifier of an id and a name ("NoObject", 1026, for
    // neither).
    static XdmCatalogEnum identify(AucString& text, int32_t id, const AucString& name)
    {
        return XdmModel::identify(text, id, name);
    }
    // The intercept of the id or the name, the other filled in: 0, 1026
    // none, 1032 id and name of different rows.
    static XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, AucString& name,
                                   AucString* condition = nullptr);
    // The treatments of the intercept and of its default intercept; 0 when
    // they cannot be counted.
    static int32_t countTreatments(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id);
};
} // namespace XDM
