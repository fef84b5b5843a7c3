// Masking of the secrets that an SDP carries, for every text that goes to a
// trace or to the operator log (negotiator traces, SIP message dumps).
#pragma once

#include <cstddef>

// Replaces by '*', in place and keeping the length, the key material of an
// SDP text: the key and salt of SDES key parameters ("inline:", up to the
// lifetime or MKI that follow "|"), the ICE password ("a=ice-pwd:") and the
// key-management data of "a=key-mgmt:<protocol> <data>" (MIKEY). Names are
// matched regardless of case and anywhere in the text; a NUL ends it early.
void sipMaskSdpSecrets(char* text, std::size_t length);
