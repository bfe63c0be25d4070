/*
 * Finds the folder of the module holding this code by asking the loader, and lists the table files
 * to try. On Windows it looks up the module containing a function's address; on Linux it uses
 * dladdr, with /proc/self/exe as the fallback.
 */
#include "ModuleLocation.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <climits>
#include <cstdlib>
#include <unistd.h>
#endif

namespace hidgate_hidapi
{
std::filesystem::path moduleFolder()
{
#ifdef _WIN32
    HMODULE module = nullptr;

    // FROM_ADDRESS on this function's address names the module containing it, whether that is the
    // program or a DLL. UNCHANGED_REFCOUNT means no FreeLibrary is owed.
    if (! GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCWSTR> (&moduleFolder), &module))
        return {};

    std::wstring name (MAX_PATH, L'\0');

    for (;;)
    {
        const DWORD n = GetModuleFileNameW (module, name.data(), (DWORD) name.size());

        if (n == 0)
            return {};

        // A result equal to the buffer size means the name was truncated, so the buffer doubles
        // and the call is tried again.
        if (n < name.size())
        {
            name.resize (n);
            return std::filesystem::path (name).parent_path();
        }

        name.resize (name.size() * 2);
    }
#else
    // In a shared library dladdr names the library. Linked into an
    // executable it names the program as started (argv[0], maybe relative or
    // a bare name), so the kernel's answer is taken there instead.
    Dl_info info {};
    char resolved[PATH_MAX];

    if (dladdr (reinterpret_cast<void*> (&moduleFolder), &info) != 0 && info.dli_fname != nullptr
        && info.dli_fname[0] == '/' && realpath (info.dli_fname, resolved) != nullptr)
    {
        char self[PATH_MAX];
        // readlink does not add a terminator, so only its returned length is used.
        const auto n = readlink ("/proc/self/exe", self, sizeof (self) - 1);

        // If readlink fails, the dladdr answer is used; if both name the executable, the code
        // falls through to the same folder.
        if (n < 0 || std::string (self, (size_t) n) != resolved)
            return std::filesystem::path (resolved).parent_path();
    }

    char self[PATH_MAX];
    const auto n = readlink ("/proc/self/exe", self, sizeof (self) - 1);
    return n > 0 ? std::filesystem::path (std::string (self, (size_t) n)).parent_path() : std::filesystem::path();
#endif
}

std::vector<std::filesystem::path> deviceTableCandidates (const std::filesystem::path& besideModule)
{
    std::vector<std::filesystem::path> files;

#ifndef _WIN32
    // This entry comes first, so a system-wide table wins over one beside the module.
    files.emplace_back ("/etc/kmxupdateprogram/hidgate-devices.txt");
#endif

    if (! besideModule.empty())
        files.push_back (besideModule / "hidgate-devices.txt");

    return files;
}
}
