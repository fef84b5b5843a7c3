// The node's own nonce secret, for a node whose settings give none
// ("Quv/Sip/AuthNonceSecret"): the first uagate of the node draws it into a
// file of the node's run directory that only the owner may read, and every
// later start of uagate on the node takes it from there, so that the
// nonces a killed or stopped uagate issued stay good for the one that takes
// its calls over (a phone's BYE with the credentials it had is taken, not
// refused with a nonce the phone never asked for). A configured secret
// always wins: it also keeps nonces good between the two nodes of a pair.
#pragma once

#include <string>

// Name of the file in the node's run directory.
inline constexpr const char SIP_NODE_NONCE_SECRET_FILE[] = "uagate-nonce-secret";

// The secret kept at path (64 hexadecimal digits), made there first when
// there is no file yet (a file of this user alone, mode 0600; of two
// processes that make it at once, both take the one that is linked first).
// False with the reason, never the secret, when the file cannot be made or
// read, or is not a plain file of this user that only it may read or
// write, or does not hold such a secret.
bool sipNodeNonceSecret(const std::string& path, std::string& secret, std::string& why);

// At start, after the settings are read: without a configured secret, the
// nonce secret becomes the node's own of runDir. When it cannot be had the
// secret drawn for this process stays (traced and written to the operator
// log: nonces then do not outlive this process). True when the secret is a
// configured one or the node's.
bool sipTakeNodeNonceSecret(const std::string& runDir);
