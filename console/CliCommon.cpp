#include "CliCommon.h"

#include "Settings.h"

#include <cstdio>
#include <filesystem>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// windows.h renames these two; the program's own names must stay.
#undef LoadString
#undef MessageBox
#endif

std::string ResolvePort(const std::string& option, Program program)
{
    if (!option.empty())
        return option;
    PortSettings settings;
    if (auto store = OpenUserSettings(ProgramTitle(program)))
        settings.Load(*store, PlatformPorts());
    return settings.PortName();
}

RunPorts::RunPorts(const std::string& port, RadioConfig config)
{
    if (IsSimulatedPort(port))
        simulated = std::make_unique<BuiltInRadioPorts>(PlatformPorts(), config);
}

bool ParseSimulatorOption(const std::string& text, RadioConfig& config)
{
    std::string error;
    if (ParseRadioConfig(config, text, &error))
        return true;
    std::fprintf(stderr, "Error: --sim: %s\n", error.c_str());
    return false;
}

std::string ProgramDirectory()
{
#ifdef _WIN32
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::filesystem::path(path).parent_path().string();
#else
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : exe.parent_path().string();
#endif
}
