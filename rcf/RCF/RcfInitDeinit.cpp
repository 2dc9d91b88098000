/*
 * Starts Winsock 2.2 on Windows while an object lives and cleans it up on destruction; other
 * platforms do nothing.
 */
#include "RCF/RcfInitDeinit.hpp"

#ifdef _WIN32
#include <winsock2.h>
#endif

namespace RCF {

RcfInitDeinit::RcfInitDeinit() {
#ifdef _WIN32
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
#endif
}

// Balances the one WSAStartup made by this object's constructor.
RcfInitDeinit::~RcfInitDeinit() {
#ifdef _WIN32
    ::WSACleanup();
#endif
}

}  // namespace RCF
