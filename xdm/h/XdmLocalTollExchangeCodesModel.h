// XDM::XdmLocalTollExchangeCodes: the model of the exchange codes of local-toll entries (category 50).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults.
#pragma once

#include "XdmKeywords.h"
#include "XdmModel.h"

namespace XDM
{
class XdmLocalTollExchangeCodes : public XdmModel
{
public:
    XdmLocalTollExchangeCodes() { setModelType(XDM_MODEL_EXCHANGE_CODES); }
};
} // namespace XDM
