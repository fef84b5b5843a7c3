// XDM::XdmEndpointContact: the model of the static contacts of endpoints (category 34).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults.
#pragma once

#include "XdmKeywords.h"
#include "XdmModel.h"

namespace XDM
{
class XdmEndpointContact : public XdmModel
{
public:
    XdmEndpointContact() { setModelType(XDM_MODEL_ENDPOINT_CONTACT); }
};
} // namespace XDM
