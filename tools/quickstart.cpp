// Quickstart: connect to a controller, check the connection and control, disconnect.
#include <cstdio>
#include <string>

#include "Corvane.h"

int main(int argc, char** argv) {
    std::string address = argc > 1 ? argv[1] : "127.0.0.1";
    Corvane::CCorvane robot(0);

    int rc = robot.ConnectRobot(&address[0]);
    std::printf("ConnectRobot(%s) -> %d\n", address.c_str(), rc);
    if (rc != 0) return 1;
    std::printf("IsConnected -> %s\n", robot.IsConnected() ? "true" : "false");
    std::printf("HasControlPermission -> %s\n", robot.HasControlPermission() ? "true" : "false");

    robot.DisconnectRobot();
    std::printf("DisconnectRobot; IsConnected -> %s\n", robot.IsConnected() ? "true" : "false");
    return 0;
}
