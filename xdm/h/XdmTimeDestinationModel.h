// XDM::XdmTimeDestination: the model of time destinations (category 24).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults.
#pragma once

#include "XdmKeywords.h"
#include "XdmModel.h"

namespace XDM
{
class XdmTimeDestination : public XdmModel
{
public:
    XdmTimeDestination() { setModelType(XDM_MODEL_TIME_DESTINATION); }
};
} // namespace XDM
