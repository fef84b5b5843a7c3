// XDM::XdmGenericRoute: the model of E.164 routes (category 7).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults.
#pragma once

#include "XdmKeywords.h"
#include "XdmModel.h"

namespace XDM
{
class XdmGenericRoute : public XdmModel
{
public:
    XdmGenericRoute() { setModelType(XDM_MODEL_E164_ROUTE); }
};
} // namespace XDM
