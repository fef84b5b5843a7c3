// The services permitted on a connection: computed from its call context
// through the call-type, device and state filters, kept in the context as a
// 20-bit form (bit i for service index i) and checked against requests.
#pragma once

#include <cstdint>
#include <vector>

class cCstaCallContext;

constexpr int CSTA_SP_SERVICES = 20;

// Appends the service element ids permitted on the context (null: MakeCall
// only), in index order.
void GetServicesPermitted(const cCstaCallContext* ctx, std::vector<unsigned>& out, const char* reason);
// The services of a keyset secondary line: the context's stored services
// narrowed by the secondary-line row of a state (-1: the context's own
// state; 0-9: that state), appended in index order. The stored value is
// not changed.
void SPRule_Keyset(const cCstaCallContext& ctx, std::vector<unsigned>& out, int state);
// List form and bit form of the twenty services.
int32_t ConvertSPParmListToInt(const std::vector<unsigned>& services);
void ConvertIntToSPParmList(int32_t bits, std::vector<unsigned>& out);
// Whether the request (its request element tag) is in the stored form.
bool CheckRequestInStoredServicesPermitted(unsigned requestTag, int32_t stored);
