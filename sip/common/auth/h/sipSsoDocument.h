// The single-sign-on document a received request carries: found by the
// receiving side, kept in the queued message record for the server
// transaction's document check (cSipBaseAuth::AuthenticateSSOBody).
#pragma once

struct sip_msg_struct_t;

// When the request carries a single-sign-on document - its body is an
// S/MIME attachment (Content-Disposition "attachment" with the filename
// "smime.p7m" in quotation marks), with MIME-Version 1.0 and the base64
// transfer encoding - and the record holds no document yet: keeps a copy of
// the body in ssoDocBody and creates the decrypt-data storage
// (m_ssoDecryptData); the record frees both. True when it took the
// document; false (the record unchanged) for any other request, an empty
// body or memory that is short.
bool sipTakeSsoDocument(sip_msg_struct_t& rec);
