// SPDX-License-Identifier: MIT
// What the tests cannot see from the X side of Wine, asked of Windows itself:
//
//   wintool.exe rect TITLE    the outer frame of the visible top-level window
//                             titled TITLE (GetWindowRect): left top right bottom
//   wintool.exe screen        the primary screen's width and height
//   wintool.exe clipboard     the clipboard's text, in UTF-8
//   wintool.exe depth         the display's colour depth, as the primary
//                             monitor's device context gives it
//   wintool.exe manifest EXE  the settings of EXE's manifest as Windows reads
//                             them into an activation context, a line each:
//                             runlevel, uiAccess, supportedOS {GUID}, the
//                             windowsSettings activeCodePage, longPathAware,
//                             dpiAware and dpiAwareness, and each assembly it
//                             depends on
//   wintool.exe version EXE   EXE's version resource as Explorer reads it:
//                             the fixed file and product versions, then
//                             each string of its first translation
//
// Exit status 1 when there is no such window or no text.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

namespace {

struct Search {
    std::wstring title;
    HWND found = nullptr;
};

BOOL CALLBACK Visit(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    wchar_t title[512] = {};
    ::GetWindowTextW(window, title, 512);
    if (::IsWindowVisible(window) && search->title == title) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

std::string Utf8(const wchar_t* text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(std::size_t(size > 0 ? size - 1 : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

// What QueryActCtxW answers of `what`, however long; nothing when it cannot.
std::vector<char> Query(HANDLE context, const void* index, ULONG what) {
    SIZE_T size = 0;
    ::QueryActCtxW(0, context, const_cast<void*>(index), what, nullptr, 0, &size);
    std::vector<char> answer(size);
    if (!size || !::QueryActCtxW(0, context, const_cast<void*>(index), what, answer.data(),
                                 answer.size(), &size)) {
        std::fprintf(stderr, "wintool: QueryActCtxW(%lu): error %lu\n", what, ::GetLastError());
        return {};
    }
    return answer;
}

// Each thing of the manifest that the system takes from it.
int PrintManifest(const wchar_t* program) {
    ACTCTXW request{};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = program;
    request.lpResourceName = CREATEPROCESS_MANIFEST_RESOURCE_ID;
    const HANDLE context = ::CreateActCtxW(&request);
    if (context == INVALID_HANDLE_VALUE)
        return 1;
    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level{};
    if (::QueryActCtxW(0, context, nullptr, RunlevelInformationInActivationContext, &level,
                       sizeof level, nullptr))
        std::printf("runlevel %d\nuiAccess %lu\n", int(level.RunLevel), level.UiAccess);
    const std::vector<char> buffer =
        Query(context, nullptr, CompatibilityInformationInActivationContext);
    if (buffer.size() >= sizeof(DWORD)) {
        // The count, then the elements: since Windows 10 each one ends with
        // a 64-bit maxversiontested, which the older headers lack, so the
        // element's size is read off the answer's.
        DWORD count = 0;
        std::memcpy(&count, buffer.data(), sizeof count);
        const std::size_t wide = 8 + count * 32, narrow = sizeof(DWORD) + count * 20;
        const std::size_t start = buffer.size() >= wide ? 8 : 4, step = start == 8 ? 32 : 20;
        for (DWORD i = 0; i < count && buffer.size() >= (start == 8 ? wide : narrow); ++i) {
            GUID id{};
            ACTCTX_COMPATIBILITY_ELEMENT_TYPE type{};
            std::memcpy(&id, buffer.data() + start + i * step, sizeof id);
            std::memcpy(&type, buffer.data() + start + i * step + sizeof id, sizeof type);
            if (type != ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS)
                continue;
            wchar_t text[64] = {};
            ::StringFromGUID2(id, text, 64);
            std::printf("supportedOS %s\n", Utf8(text).c_str());
        }
    }
    const struct {
        const wchar_t *space, *name;
    } settings[] = {
        {L"http://schemas.microsoft.com/SMI/2019/WindowsSettings", L"activeCodePage"},
        {L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"longPathAware"},
        {L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"},
        {L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"},
    };
    for (const auto& setting : settings) {
        wchar_t value[256] = {};
        if (::QueryActCtxSettingsW(0, context, setting.space, setting.name, value, 256, nullptr))
            std::printf("%s %s\n", Utf8(setting.name).c_str(), Utf8(value).c_str());
    }
    // The assemblies: the program's own first, then those it depends on.
    std::vector<char> detail = Query(context, nullptr, ActivationContextDetailedInformation);
    const DWORD assemblies =
        detail.empty()
            ? 0
            : reinterpret_cast<const ACTIVATION_CONTEXT_DETAILED_INFORMATION*>(detail.data())
                  ->ulAssemblyCount;
    for (DWORD index = 1; index <= assemblies; ++index) {
        const std::vector<char> assembly =
            Query(context, &index, AssemblyDetailedInformationInActivationContext);
        if (!assembly.empty())
            std::printf(
                "assembly %s\n",
                Utf8(reinterpret_cast<const ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION*>(
                         assembly.data())
                         ->lpAssemblyEncodedAssemblyIdentity)
                    .c_str());
    }
    ::ReleaseActCtx(context);
    return 0;
}

int PrintVersion(const wchar_t* program) {
    const DWORD size = ::GetFileVersionInfoSizeW(program, nullptr);
    std::vector<char> data(size);
    if (!size || !::GetFileVersionInfoW(program, 0, size, data.data()))
        return 1;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length))
        return 1;
    std::printf("FILEVERSION %d.%d.%d.%d\nPRODUCTVERSION %d.%d.%d.%d\n",
                HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS),
                HIWORD(fixed->dwProductVersionMS), LOWORD(fixed->dwProductVersionMS),
                HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS));
    struct Translation {
        WORD language, codePage;
    }* translation = nullptr;
    if (!::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                          reinterpret_cast<void**>(&translation), &length) ||
        length < sizeof *translation)
        return 1;
    for (const wchar_t* name :
         {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName", L"LegalCopyright",
          L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
        wchar_t path[128];
        std::swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language,
                      translation->codePage, name);
        wchar_t* value = nullptr;
        if (::VerQueryValueW(data.data(), path, reinterpret_cast<void**>(&value), &length))
            std::printf("%s %s\n", Utf8(name).c_str(), Utf8(value).c_str());
    }
    return 0;
}

} // namespace

int main() {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"rect" && argc == 3) {
        Search search{argv[2]};
        ::EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
        RECT r{};
        if (!search.found || !::GetWindowRect(search.found, &r))
            return 1;
        std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
        return 0;
    }
    if (command == L"screen") {
        std::printf("%d %d\n", ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
        return 0;
    }
    if (command == L"clipboard") {
        if (!::OpenClipboard(nullptr))
            return 1;
        const HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
        const auto* text = data ? static_cast<const wchar_t*>(::GlobalLock(data)) : nullptr;
        if (text)
            std::fputs(Utf8(text).c_str(), stdout);
        if (data)
            ::GlobalUnlock(data);
        ::CloseClipboard();
        return text ? 0 : 1;
    }
    if (command == L"depth") {
        // As Qt reads it: the primary monitor's own device context.
        MONITORINFOEXW info{};
        info.cbSize = sizeof info;
        const HMONITOR monitor = ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
        if (!::GetMonitorInfoW(monitor, &info))
            return 1;
        const HDC dc = ::CreateDCW(info.szDevice, nullptr, nullptr, nullptr);
        if (!dc)
            return 1;
        std::printf("%d\n", ::GetDeviceCaps(dc, BITSPIXEL));
        ::DeleteDC(dc);
        return 0;
    }
    if (command == L"manifest" && argc == 3)
        return PrintManifest(argv[2]);
    if (command == L"version" && argc == 3)
        return PrintVersion(argv[2]);
    std::fputs("usage: wintool.exe rect TITLE | screen | clipboard | depth | manifest EXE | "
               "version EXE\n",
               stderr);
    return 2;
}
