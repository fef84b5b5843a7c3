// XDM::XdmDynamicContactReg: the model of registered (dynamic) contacts (category 35).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults.
#pragma once

#include "XdmKeywords.h"
#include "XdmModel.h"

namespace XDM
{
class XdmDynamicContactReg : public XdmModel
{
public:
    XdmDynamicContactReg() { setModelType(XDM_MODEL_DYNAMIC_ENDPOINT_CONTACT); }
};
} // namespace XDM
