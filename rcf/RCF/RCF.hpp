// Our RCF 2.2-compatible client runtime.
#pragma once

#include "RCF/CallOptions.hpp"
#include "RCF/ClientStub.hpp"
#include "RCF/Endpoint.hpp"
#include "RCF/Exception.hpp"
#include "RCF/Future.hpp"
#include "RCF/I_RcfClient.hpp"
#include "RCF/RcfInitDeinit.hpp"
