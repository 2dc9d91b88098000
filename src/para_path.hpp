// Parameter paths and variable names: a format with one "%d" filled into a
// 100-character buffer, the way the controller's names are built.
#pragma once

#include <cstdio>
#include <string>

namespace Corvane {

constexpr std::size_t kParaPathSize = 100;

// The number is formatted by "%d": an unsigned index beyond the int range comes
// out negative, exactly as the controller's own tools write it.
inline std::string formatParaPath(const char* format, unsigned int number) {
    char para_path[kParaPathSize];
    std::snprintf(para_path, sizeof para_path, format, static_cast<int>(number));
    return para_path;
}

}  // namespace Corvane
