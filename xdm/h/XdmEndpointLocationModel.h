// XDM::XdmEndpointLocation: the model of endpoint locations (category 48).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults.
#pragma once

#include "XdmKeywords.h"
#include "XdmModel.h"

namespace XDM
{
class XdmEndpointLocation : public XdmModel
{
public:
    XdmEndpointLocation() { setModelType(XDM_MODEL_ENDPOINT_LOCATION); }
};
} // namespace XDM
