#pragma once

namespace RCF {

// Initialises the runtime for as long as it lives (Winsock on Windows).
class RcfInitDeinit {
public:
    RcfInitDeinit();
    ~RcfInitDeinit();
    RcfInitDeinit(const RcfInitDeinit&) = delete;
    RcfInitDeinit& operator=(const RcfInitDeinit&) = delete;
};

}  // namespace RCF
