// XDM::XdmTreatment: the model of treatments (category 22).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults.
#pragma once

#include "XdmKeywords.h"
#include "XdmServiceRegion.h"

namespace XDM
{
class XdmTreatment : public XdmServiceRegion
{
public:
    XdmTreatment() { setModelType(XDM_MODEL_TREATMENT); }
};
} // namespace XDM
