// The simulated controller: the fake controller's stateful model, serving on a
// loopback address until interrupted.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "SimController.hpp"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }
}  // namespace

int main(int argc, char** argv) {
    // An empty address picks a free loopback address (printed below), for test runs side by side.
    std::string address = argc > 1 ? argv[1] : "127.0.0.1";
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    fake::FakeController controller(address);
    fake::SimController model(controller);
    std::printf("simulated controller listening on %s:%d\n", controller.address().c_str(), controller.port());
    std::fflush(stdout);
    while (!stopRequested) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}
