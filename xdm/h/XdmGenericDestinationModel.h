// XDM::XdmGenericDestination: the model of E.164 destinations (category 9).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults.
#pragma once

#include "XdmKeywords.h"
#include "XdmModel.h"

namespace XDM
{
class XdmGenericDestination : public XdmModel
{
public:
    XdmGenericDestination() { setModelType(XDM_MODEL_E164_DESTINATION); }
};
} // namespace XDM
