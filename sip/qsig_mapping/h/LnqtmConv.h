// Conversions of the supplementary-service mapping: operation values to
// their kinds and trace names.
#pragma once

#include "Asn1Ber.h"
#include "SMFacade.h"

#include <cstdint>

namespace LNQTM
{
// The kind of a received operation value (identifier, length and contents
// compared as encoded), 0 when it has none.
SMFacade::eRoseOperation translateOperation(const ASN1::BEREncoded& operation);
// Trace names of a kind and of an operation value ("UNKNOWN OPERATION").
const char* operationToStr(SMFacade::eRoseOperation kind);
const char* operationToStr(const ASN1::BEREncoded& operation);
// "inv", "rr", "re", "rej", "(unknown rose tag)".
const char* roseTagToStr(uint8_t tag);
}  // namespace LNQTM
