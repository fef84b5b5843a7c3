// XDM::XdmOriginDestination: the model of origin destinations (category 31).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults.
#pragma once

#include "XdmKeywords.h"
#include "XdmModel.h"

namespace XDM
{
class XdmOriginDestination : public XdmModel
{
public:
    XdmOriginDestination() { setModelType(XDM_MODEL_ORIGIN_DESTINATION); }
};
} // namespace XDM
