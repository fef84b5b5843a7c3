// XDM::XdmDomainCode: the model of domain codes (category 3).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults.
#pragma once

#include "XdmKeywords.h"
#include "XdmModel.h"

namespace XDM
{
class XdmDomainCode : public XdmModel
{
public:
    XdmDomainCode() { setModelType(XDM_MODEL_DOMAIN_CODE); }
};
} // namespace XDM
