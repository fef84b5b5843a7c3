// The call-completion scan's own keys.
#include "sipCCScanAppl.h"

#include "sipCmnTxUtils.h"

void cSipCCScan::getNewKey()
{
    // "CCS" and 16 random letters and digits: unique in practice, and a
    // refused duplicate only makes the caller try again.
    char key[KEY_SIZE] = "CCS";
    generateRandomString(16, key + 3);
    key[19] = '\0';
    setKey(key);
}
