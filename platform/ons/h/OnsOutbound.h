// The outbound one-number service (service model 195, "ONSA") of the
// one-number plug-in: registered beside the inbound service (196).
#pragma once

class UceFSModel;

namespace Ons
{
void registerOutbound(UceFSModel* host);
}  // namespace Ons
