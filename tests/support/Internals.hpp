// The slot tables (Corvane::m_rcf_client, m_rcf_init) are not exported from the
// Windows DLL, so tests that reach into them (or into the member skeleton, which
// uses them) are built for the other platforms only.
#pragma once

#if defined(_WIN32)
#define CORVANE_TEST_INTERNALS 0
#else
#define CORVANE_TEST_INTERNALS 1
#endif
