// XDM::XdmIpDestination: the model of IP destinations (category 8).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults.
#pragma once

#include "XdmKeywords.h"
#include "XdmModel.h"

namespace XDM
{
class XdmIpDestination : public XdmModel
{
public:
    XdmIpDestination() { setModelType(XDM_MODEL_IP_DESTINATION); }
};
} // namespace XDM
