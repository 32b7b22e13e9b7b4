// SPDX-License-Identifier: MIT
// What the tests cannot see from the X side of Wine, asked of Windows itself:
//
//   wintool.exe rect TITLE    the outer frame of the visible top-level window
//                             titled TITLE (GetWindowRect): left top right bottom
//   wintool.exe screen        the primary screen's width and height
//   wintool.exe clipboard     the clipboard's text, in UTF-8
//   wintool.exe depth         the display's colour depth, as the primary
//                             monitor's device context gives it
//
// Exit status 1 when there is no such window or no text.
#include <cstdio>
#include <string>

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
    std::fputs("usage: wintool.exe rect TITLE | screen | clipboard | depth\n", stderr);
    return 2;
}
