// SPDX-License-Identifier: MIT
// A save in a process of its own, for the tests that kill one part way:
//   save_child NAME BYTE SIZE EVENT
// saves SIZE bytes of BYTE to NAME through SaveFile, after setting the
// inherited event EVENT (a handle's number) to say it is about to start.
// Exits 0 when saved, 1 for "Cannot create file", 2 for a failed write.
#include "files/FileErrors.h"
#include "files/SaveFile.h"

#include <QByteArray>
#include <QString>

#include <cstdlib>
#include <cwchar>

#include <windows.h>

#include <shellapi.h>

int main() {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (!argv || argc != 5)
        return 3;
    const QByteArray name = QString::fromWCharArray(argv[1]).toUtf8();
    const QByteArray bytes(qsizetype(std::wcstoll(argv[3], nullptr, 10)),
                           char(std::wcstol(argv[2], nullptr, 10)));
    ::SetEvent(reinterpret_cast<HANDLE>(std::wcstoull(argv[4], nullptr, 10)));
    try {
        SaveFile(name, bytes);
    } catch (const EFCreateError&) {
        return 1;
    } catch (const EWriteError&) {
        return 2;
    }
    return 0;
}
