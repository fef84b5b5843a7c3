// Masking of the secrets that an SDP carries, for every text that goes to a
// trace or to the operator log (negotiator traces, SIP message dumps).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Replaces by '*', in place and keeping the length, the key material of an
// SDP text: the key and salt of SDES key parameters ("inline:", up to the
// lifetime or MKI that follow "|"), the ICE password ("a=ice-pwd:") and the
// key-management data of "a=key-mgmt:<protocol> <data>" (MIKEY). Names are
// matched regardless of case and anywhere in the text; a NUL ends it early.
void sipMaskSdpSecrets(char* text, std::size_t length);

// The text with the secret part of every dial string behind a code hidden:
// where a digit is followed by "#" (or "%23") and another digit, as in
// "712003#1234#" (code, home number, PIN), the dial characters after that
// "#" become "***". Every trace line of the signalling manager and of the SIP common library
// passes through it.
std::string sipMaskDialledSecret(std::string_view text);
// The masked copy of a trace line that may hold a dial string (it has a
// "#" or "%23"); empty when it holds none, so that a line without one costs
// no copy.
std::string sipMaskDialledSecretOf(const char* line);
