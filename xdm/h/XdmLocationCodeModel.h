// XDM::XdmLocationCode: the model of private-numbering location codes (category 29).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults.
#pragma once

#include "XdmKeywords.h"
#include "XdmModel.h"

namespace XDM
{
class XdmLocationCode : public XdmModel
{
public:
    XdmLocationCode() { setModelType(XDM_MODEL_PNP_LOCATION_CODE); }
};
} // namespace XDM
