// Program transfer: copies a local program file or folder into the controller's
// shared "script" folder with the operating system's share commands.
//
// Each command runs as a program with an argument vector, never through a
// shell, and every input is checked before the first command runs, so neither
// the controller address nor the local path can change what a command does.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "member.hpp"
#include "platform.hpp"
#include "process.hpp"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace Corvane {

namespace {

constexpr int kTransferFailed = 22;
// The commands have always been formatted into a buffer of this size: a longer
// one is refused rather than cut short.
constexpr std::size_t kCommandBytes = 1024;

using Command = std::vector<std::string>;

// The command as the share tools' documentation writes it.
std::string commandText(const Command& command) {
    std::string text;
    for (const std::string& arg : command) {
        if (!text.empty()) text += ' ';
        text += arg;
    }
    return text;
}

void report(const std::string& line) { std::cout << line << std::endl; }

bool isControlCharacter(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
}

bool hasControlCharacter(const std::string& text) {
    for (char c : text)
        if (isControlCharacter(c)) return true;
    return false;
}

// Input echoed in a message, with control characters shown as '?'.
std::string printable(std::string text) {
    for (char& c : text)
        if (isControlCharacter(c)) c = '?';
    return text;
}

bool isHostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == ':' || c == '_';
}

// The address becomes part of a share name: a host name or an IP address only,
// nothing that could name another share, path or option.
std::string checkAddress(const char* address) {
    if (!address)
        return "no controller address: ConnectRobot was never called on this object, or the slot's last "
               "ConnectRobot was given none";
    const std::string text(address);
    if (text.empty()) return "the controller address is empty";
    for (char c : text)
        if (!isHostCharacter(c))
            return "the controller address \"" + printable(text) +
                   "\" holds characters other than letters, digits, '.', '-', ':' and '_'";
    return std::string();
}

std::string checkPath(const char* path) {
    if (!path) return "no local path was given";
    const std::string text(path);
    if (text.empty()) return "the local path is empty";
    if (hasControlCharacter(text)) return "the local path \"" + printable(text) + "\" holds control characters";
    // A leading option character would make the copy command read the path as a switch.
#ifdef _WIN32
    if (text[0] == '/') return "the local path \"" + text + "\" begins with '/', the switch character";
    if (text.find('"') != std::string::npos) return "the local path \"" + text + "\" holds a quote";
#else
    if (text[0] == '-') return "the local path \"" + text + "\" begins with '-' (write it as ./" + text + ")";
#endif
    return std::string();
}

// Every command must fit the command buffer, terminating zero included.
// `shown` is the command as a message may show it.
std::string checkLength(const std::string& text, const std::string& shown) {
    if (text.size() < kCommandBytes) return std::string();
    return "the command \"" + printable(shown) + "\" is longer than " + std::to_string(kCommandBytes - 1) +
           " characters";
}
std::string checkLength(const std::string& text) { return checkLength(text, text); }

void refuse(const std::string& reason) { report("SendProgram refused: " + reason + "; nothing was run."); }

#ifdef _WIN32

// The name the copied folder gets on the share: the text after the last backslash.
std::string folderName(const std::string& path) {
    const std::string::size_type slash = path.rfind('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int sendProgram(const std::string& address, const std::string& path) {
    const Command unmap{"net", "use", "x:", "/delete", "/y"};
    const Command map{"net", "use", "x:", "\\\\" + address + "\\script"};
    const bool isFolder = path.find(".ulm") == std::string::npos;
    const std::string name = folderName(path);
    const std::string folder = "x:\\" + name;
    const Command copy = isFolder ? Command{"xcopy", path, "x:\\\\" + name, "/s", "/i", "/y"}
                                  : Command{"xcopy", path, "x:\\\\", "/s", "/i", "/y"};
    for (const std::string& text : {commandText(map), "md " + folder, commandText(copy)}) {
        const std::string reason = checkLength(text);
        if (!reason.empty()) {
            refuse(reason);
            return kTransferFailed;
        }
    }

    process::run(unmap);  // drops an earlier mapping of x:, if there is one
    int status = process::run(map);
    if (status != 0) {
        report("net use x: \\\\" + address + "\\script fail, error code is " + std::to_string(status));
        return kTransferFailed;
    }
    if (isFolder) {
        // The "md" step, made directly: it is a command interpreter built-in.
        process::makeDirectory(folder);
        status = process::run(copy);
        if (status != 0) {
            report("xcopy " + path + " x: \\\\" + name + " fail, error code is " + std::to_string(status));
            return kTransferFailed;
        }
    } else {
        status = process::run(copy);
        if (status != 0) {
            report("xcopy " + path + " x: \\\\ fail, error code is " + std::to_string(status));
            return kTransferFailed;
        }
    }
    return kOk;
}

#else

constexpr const char* kShareDir = "ulm_dir";
constexpr const char* kSharePasswordVariable = "CORVANE_SHARE_PASSWORD";
constexpr const char* kDefaultSharePassword = "mw.907318";
constexpr const char* kPasswordMask = "********";
constexpr int kUnmountRetries = 10;

// Read at every call, so a changed setting applies to the next transfer.
std::string sharePassword() {
    const char* value = std::getenv(kSharePasswordVariable);
    return value && *value ? std::string(value) : std::string(kDefaultSharePassword);
}

// The password is one line of the credentials file; the comma stays refused as it
// was when the password travelled inside the comma-separated mount options.
std::string checkPassword(const std::string& password) {
    if (password.find(',') == std::string::npos && !hasControlCharacter(password)) return std::string();
    return std::string("the share password set in ") + kSharePasswordVariable +
           " holds a comma or a control character, which the share credentials cannot carry";
}

// `login` is the part of the options that names the user and hands over the password.
Command mountCommand(const std::string& address, const std::string& login) {
    return {"sudo", "mount", "-t", "cifs", "-o", "vers=1.0,username=root," + login, "//" + address + "/script",
            kShareDir};
}

bool hasWildcard(const std::string& path) { return path.find_first_of("*?[") != std::string::npos; }

// What the shell made of the path: a leading '~' and wildcards expanded, a
// pattern that matches nothing refused; any other path is used as it stands.
std::string expandForCopy(const std::string& path, std::vector<std::string>& names) {
    const bool tilde = path[0] == '~';
    if (!tilde && !hasWildcard(path)) {
        names.push_back(path);
        return std::string();
    }
    names = process::expandPath(path);
    // The shell kept a pattern that matched nothing as it stood: a name that holds '[' itself.
    if (names.empty() && !tilde && ::access(path.c_str(), F_OK) == 0) names.push_back(path);
    if (names.empty())
        return "the local path \"" + path +
               "\" matches no file (only a leading '~' and the wildcards *, ? and [...] are expanded)";
    // A name the pattern found must not read as an option of the copy.
    for (std::string& name : names)
        if (name[0] == '-') name = "./" + name;
    return std::string();
}

std::string leftInPlace(const std::string& reason) {
    return std::string("SendProgram: ") + kShareDir + " left in place: " + reason + ".";
}

// Removes the mount point only when this transfer made it and the share is off it:
// whatever else lies there belongs to the caller or to the controller.
void removeMountPoint(bool madeHere, bool unmounted) {
    if (!unmounted) {
        report(leftInPlace("the share may still be mounted on it (every unmount attempt failed)"));
        return;
    }
    if (!madeHere) {
        report(leftInPlace("it existed before this transfer"));
        return;
    }
    const int error = process::removeEmptyDirectory(kShareDir);
    if (error == 0) return;
    if (error == ENOTEMPTY || error == EEXIST) report(leftInPlace("it is not empty"));
    else if (error == EBUSY) report(leftInPlace("it is still a mount point"));
    else report(leftInPlace(std::strerror(error)));
}

int sendProgram(const std::string& address, const std::string& path) {
    const std::string password = sharePassword();
    std::string reason = checkPassword(password);
    const std::string mountShown = commandText(mountCommand(address, std::string("password=") + kPasswordMask));
    // Messages show the copy command with the path as the caller wrote it.
    const std::string copyShown = "sudo cp " + path + " " + kShareDir + "/ -R";
    if (reason.empty()) reason = checkLength(commandText(mountCommand(address, "password=" + password)), mountShown);
    if (reason.empty()) reason = checkLength(copyShown);
    std::vector<std::string> sources;
    if (reason.empty()) reason = expandForCopy(path, sources);
    if (!reason.empty()) {
        refuse(reason);
        return kTransferFailed;
    }
    Command copy{"sudo", "cp"};
    copy.insert(copy.end(), sources.begin(), sources.end());
    copy.insert(copy.end(), {std::string(kShareDir) + "/", "-R"});
    const Command unmount{"sudo", "umount", kShareDir};

    // Handed over in a file, not in an argument that every local user can read; made
    // first, so that a transfer that cannot hand the password over leaves nothing behind.
    std::optional<process::PrivateFile> credentials;
    credentials.emplace("credentials", "password=" + password + "\n");
    const std::string file = credentials->path();
    if (file.empty() || file.find(',') != std::string::npos) {
        report("SendProgram: the share password cannot be handed to mount: " +
               printable(file.empty() ? credentials->reason()
                                      : "the temporary directory \"" + file + "\" holds a comma") +
               "; nothing was mounted.");
        return kTransferFailed;
    }
    const bool madeHere = process::makeDirectory(kShareDir);  // may exist from an earlier transfer
    const int status = process::run(mountCommand(address, "credentials=" + file));
    credentials.reset();  // the mount has read it, whatever its outcome
    if (status != 0) {
        report(mountShown + "error.");
        return kTransferFailed;
    }
    if (process::run(copy) != 0) {
        report(copyShown + "error.");
        return kTransferFailed;
    }
    // The share may still be busy right after the copy.
    bool unmounted = process::run(unmount) == 0;
    for (int retry = 0; !unmounted && retry < kUnmountRetries; ++retry) {
        platform::sleepMs(1000);
        unmounted = process::run(unmount) == 0;
    }
    removeMountPoint(madeHere, unmounted);
    return kOk;
}

#endif

}  // namespace

int CCorvane::SendProgram(char* path) {
    // No connected check, no lock and no remote call: only the address ConnectRobot kept.
    try {
        const std::optional<std::string> address = MemberAccess(*this).robotIp();
        std::string reason = checkAddress(address ? address->c_str() : nullptr);
        if (reason.empty()) reason = checkPath(path);
        if (!reason.empty()) {
            refuse(reason);
            return kTransferFailed;
        }
        return sendProgram(*address, path);
    } catch (const std::exception&) {
        return kRemoteCallFailed;  // no exception leaves a member, as in every other member
    }
}

}  // namespace Corvane
