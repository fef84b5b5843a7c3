// The node's own nonce secret in its run directory: made once, read at
// every start of uagate, refused unless only its owner can read it.
#include "sipNonceSecret.h"

#include "OpLog.h"
#include "sipAuthTrace.h"
#include "sipCmnControl.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#define SIPAUTH_SRC "src/sipNonceSecret"

namespace
{
constexpr std::size_t kSecretBytes = 32;
constexpr std::size_t kSecretDigits = 2 * kSecretBytes;
// Operator-log event of a node secret that cannot be had (facility 3,
// severity 3, as the table's audit).
constexpr unsigned NODE_NONCE_SECRET_LOG_EVENT = 2555987;

std::string errnoText(const char* step, const std::string& path)
{
    return std::string(step) + " " + path + ": " + std::strerror(errno);
}

// Writes a new secret into a file of its own, then links it in under path:
// a reader never sees a file half written, and a file made meanwhile by
// another process is kept (the link fails with EEXIST and is not needed).
bool makeSecretFile(const std::string& path, std::string& why)
{
    unsigned char raw[kSecretBytes];
    if (RAND_bytes(raw, sizeof raw) != 1)
    {
        why = "no random bytes for the secret";
        return false;
    }
    static const char kHex[] = "0123456789abcdef";
    char text[kSecretDigits + 1];
    for (std::size_t i = 0; i < kSecretBytes; ++i)
    {
        text[2 * i] = kHex[raw[i] >> 4];
        text[2 * i + 1] = kHex[raw[i] & 0xF];
    }
    text[kSecretDigits] = '\n';
    OPENSSL_cleanse(raw, sizeof raw);
    const std::string draft = path + "." + std::to_string(::getpid()) + ".new";
    const int fd = ::open(draft.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        OPENSSL_cleanse(text, sizeof text);
        why = errnoText("cannot make", draft);
        return false;
    }
    const bool written = ::write(fd, text, sizeof text) == static_cast<ssize_t>(sizeof text) && ::fsync(fd) == 0;
    if (!written)
        why = errnoText("cannot write", draft);
    OPENSSL_cleanse(text, sizeof text);
    ::close(fd);
    const bool linked = written && (::link(draft.c_str(), path.c_str()) == 0 || errno == EEXIST);
    if (written && !linked)
        why = errnoText("cannot link", path);
    ::unlink(draft.c_str());
    return linked;
}
} // namespace

bool sipNodeNonceSecret(const std::string& path, std::string& secret, std::string& why)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
    {
        if (!makeSecretFile(path, why))
            return false;
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0)
    {
        why = errnoText("cannot open", path);
        return false;
    }
    // Only a plain file of this user that nobody else may read or write
    // holds the secret: one that others can read is known to them, one they
    // can write may be theirs.
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
    {
        ::close(fd);
        why = path + " is not a file that only its owner, this user, may read and write";
        return false;
    }
    char text[kSecretDigits + 2] = {};
    const ssize_t n = ::read(fd, text, sizeof text);
    ::close(fd);
    std::size_t length = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (length > 0 && text[length - 1] == '\n')
        --length;
    bool hex = length == kSecretDigits;
    for (std::size_t i = 0; hex && i < length; ++i)
        hex = (text[i] >= '0' && text[i] <= '9') || (text[i] >= 'a' && text[i] <= 'f');
    if (hex)
    {
        OPENSSL_cleanse(secret.data(), secret.capacity());
        secret.assign(text, length);
    }
    OPENSSL_cleanse(text, sizeof text);
    if (!hex)
        why = path + " does not hold a secret of 64 hexadecimal digits";
    return hex;
}

bool sipTakeNodeNonceSecret(const std::string& runDir)
{
    cSipCmnControl::sAuthSettings& auth = sipCmnControl.auth();
    if (auth.m_nonceSecretConfigured)
        return true;
    const std::string path = runDir + "/" + SIP_NODE_NONCE_SECRET_FILE;
    std::string why;
    if (sipNodeNonceSecret(path, auth.m_nonceSecret, why))
    {
        SIPAUTH_TRACE(SIPCMN_TRC_INFO, false, 0, "Digest nonces are made with the node's secret of %s", path.c_str());
        return true;
    }
    SIPAUTH_TRACE(SIPCMN_TRC_ERROR, false, 0,
                  "LVL1:The node's nonce secret cannot be had (%s): nonces are made with a secret of this process",
                  why.c_str());
    OpLogReport(SIPAUTH_SRC, __LINE__, 3, 3, NODE_NONCE_SECRET_LOG_EVENT,
                "The node's nonce secret cannot be had (%s): nonces do not outlive this uagate", why.c_str());
    return false;
}
