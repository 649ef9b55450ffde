#pragma once

// A command that signs many files finds the certificates its signatures
// carry (the signer's chain, from "CA" and "Root") once: while a HeldChains
// lives, the chain found for a signer's certificate, at each choice of what
// to include, serves every later signature with it, on any thread, instead
// of reading and parsing both stores again for each file. What another
// program adds to or removes from those stores meanwhile is seen by the
// next command. Scopes nest.

namespace certservice {

class HeldChains {
public:
    HeldChains();
    ~HeldChains();
    HeldChains(const HeldChains&) = delete;
    HeldChains& operator=(const HeldChains&) = delete;
};

}  // namespace certservice
