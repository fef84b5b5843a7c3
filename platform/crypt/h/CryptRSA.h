// CryptRSA: RSA encryption with a public key given as PEM text (PKCS#1 OAEP
// padding). The encrypted bytes are handed out as base64 text.
#pragma once

class CryptRSA
{
public:
    // Encrypts plainLength bytes of plain with the key (pemLength bytes of
    // PEM text; the text need not be terminated). On success out is a new
    // array (the caller frees it with delete[]) holding the base64 text and
    // its NUL, outLength its length, and the result true. On failure out is
    // null, outLength -1 and error holds the reason (at most errorLength - 1
    // characters); errorLength is set to the text's length. A key that does
    // not parse, is not RSA, or a plain text longer than the key allows is
    // refused; nothing is read outside the given lengths.
    static bool encrypt_string_using_public_PEM_key(const char* pem, int pemLength, const unsigned char* plain,
                                                    int plainLength, char*& out, int& outLength, char* error,
                                                    int& errorLength);
};
