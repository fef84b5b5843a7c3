// The target of a blind transfer in the first call: translated as the
// transferring subscriber dials it, it becomes the transferred-to and the
// original called device of the side.
#pragma once

// Translates the target of a blind-transfer request (text of at most 128
// characters) for the side being processed, when the side is the first
// partner (D2) or the transferring device (D1) of a plain blind transfer;
// fills CSTA_TRANSFERRED_TO with the translated target and its display and
// copies it into CSTA_ORIG_CALLED (a remote-call-forwarding target of the
// translated number replaces it in CSTA_TRANSFERRED_TO; a handover to a
// one-number device takes the transferring device with the device's OND).
// 1 translated or nothing to translate; 0 the target did not translate
// (then both roles hold the target text as it came).
int CstaBTReqTranslateTarget1stCtx(const char* target);
// The destination of a consultation transfer translated in the first call,
// as the transferring device dials it: into CSTA_TRANSFERRED_TO (its
// display formatted with the display exceptions for D2) and
// CSTA_ORIG_CALLED. 1 when translated, or (nothing done) without a buffered
// SETUP; 0 when the translation failed, the two roles then left cleared.
int CstaCTReqTranslateDestDn1stCtx(const char* destDn);
