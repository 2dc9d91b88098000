// Uses the installed header and library: one object, not connected.
#include <cstdio>

#include <Corvane.h>

int main() {
    Corvane::CCorvane robot(0);
    bool ok = !robot.IsConnected() && Corvane::curr_connection_count == 1 && Corvane::max_connection_count == 100;
    std::printf("consumer: %s\n", ok ? "ok" : "unexpected state");
    return ok ? 0 : 1;
}
