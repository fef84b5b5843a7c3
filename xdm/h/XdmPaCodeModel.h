// XDM::XdmPaCode: the model of E.164 prefixes (category 11).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults.
#pragma once

#include "XdmKeywords.h"
#include "XdmModel.h"

namespace XDM
{
class XdmPaCode : public XdmModel
{
public:
    XdmPaCode() { setModelType(XDM_MODEL_E164_PREFIX); }
};
} // namespace XDM
