// SPDX-License-Identifier: MIT
#include "files/SaveFile.h"

#include "WideName.h"
#include "files/FileErrors.h"

#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cwctype>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The promises of SaveFile.h in Windows terms. The name is UTF-8 and becomes
// UTF-16 here, at the calls. A new file is created where it stands and
// removed again if writing fails; an existing one is replaced whole through a
// temporary file in its folder, written and flushed first, then put in its
// place by ReplaceFileW, which keeps the earlier file's attributes, security
// and streams (MoveFileExW with write-through where ReplaceFileW cannot).
// Where no temporary file can be made, or the file has other hard links that
// a replacement would cut off, it is rewritten in place with its earlier
// bytes kept to put back.

namespace {

[[noreturn]] void CannotCreate(const QByteArray& fileName) { throw EFCreateError(fileName); }

// A handle, closed when it goes.
class Handle {
  public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    Handle& operator=(Handle&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { Close(); }

    HANDLE Get() const { return handle_; }
    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }
    bool Close() {
        const HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
        return handle == INVALID_HANDLE_VALUE || ::CloseHandle(handle);
    }

  private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

std::wstring_view LastPart(std::wstring_view path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

// The names Windows keeps for devices in every folder: "NUL", "nul.bmp",
// "COM1 .txt" and "lpt¹" all open a device, never a file. Compared on the
// part before the first dot, trailing blanks dropped, in any case.
bool IsDeviceName(std::wstring_view part) {
    std::wstring stem(part.substr(0, part.find(L'.')));
    while (!stem.empty() && stem.back() == L' ')
        stem.pop_back();
    for (wchar_t& c : stem)
        c = c < 0x80 ? wchar_t(std::towupper(c)) : c;
    static constexpr std::array<std::wstring_view, 6> kNamed = {L"CON", L"PRN",    L"AUX",
                                                                L"NUL", L"CONIN$", L"CONOUT$"};
    if (std::find(kNamed.begin(), kNamed.end(), stem) != kNamed.end())
        return true;
    if (stem.size() != 4 || (stem.compare(0, 3, L"COM") != 0 && stem.compare(0, 3, L"LPT") != 0))
        return false;
    const wchar_t digit = stem[3];
    return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' ||
           digit == L'\u00B3';
}

// A name that can only lead somewhere other than a file of that name: a
// device, the system's device namespace ("\\.\", "\\?\GLOBALROOT"), an
// alternate data stream of another file ("picture.bmp:x"), or a folder
// ("pictures\").
bool IsRefusedName(std::wstring_view name) {
    if (name.starts_with(L"\\\\.\\") || name.starts_with(L"//./") || name.starts_with(L"\\\\?\\") ||
        name.starts_with(L"//?/"))
        return true;
    const std::wstring_view last = LastPart(name);
    if (last.empty() || IsDeviceName(last))
        return true;
    // A drive's colon belongs to the first part only.
    const std::wstring_view afterDrive =
        name.size() >= 2 && name[1] == L':' ? name.substr(2) : name;
    return afterDrive.find(L':') != std::wstring_view::npos;
}

// The path of the file an open handle reaches, at the end of any symbolic
// links: replacing that file keeps the links.
std::optional<std::wstring> FinalPath(HANDLE file) {
    std::wstring path(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD length = ::GetFinalPathNameByHandleW(file, path.data(), DWORD(path.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            return std::nullopt;
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length);
    }
    return std::nullopt;
}

bool IsDiskFile(HANDLE file) { return ::GetFileType(file) == FILE_TYPE_DISK; }

bool WriteAll(HANDLE file, const QByteArray& bytes) {
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN))
        return false;
    for (qsizetype done = 0; done < bytes.size();) {
        const DWORD piece = DWORD(std::min<qsizetype>(bytes.size() - done, 1 << 20));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.constData() + done, piece, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return ::SetEndOfFile(file) && ::FlushFileBuffers(file);
}

bool ReadAll(HANDLE file, QByteArray& bytes) {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file, &size) || size.QuadPart > (1LL << 30))
        return false;
    bytes.resize(qsizetype(size.QuadPart));
    for (qsizetype done = 0; done < bytes.size();) {
        DWORD read = 0;
        const DWORD piece = DWORD(std::min<qsizetype>(bytes.size() - done, 1 << 20));
        if (!::ReadFile(file, bytes.data() + done, piece, &read, nullptr))
            return false;
        if (read == 0) {
            bytes.resize(done);
            break;
        }
        done += read;
    }
    return true;
}

// Removes the file behind an open handle when it closes, unless kept: a new
// or temporary file that could not be written whole goes again, and only
// that file, whatever its name leads to by then.
void DeleteOnClose(HANDLE file) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

void WriteNewFile(const std::wstring& path, const QByteArray& bytes, const QByteArray& fileName) {
    // CREATE_NEW: whatever appeared there meanwhile is left alone.
    Handle file(::CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        CannotCreate(fileName);
    if (!IsDiskFile(file.Get())) {
        DeleteOnClose(file.Get());
        CannotCreate(fileName);
    }
    if (!WriteAll(file.Get(), bytes)) {
        DeleteOnClose(file.Get());
        throw EWriteError();
    }
    if (!file.Close())
        throw EWriteError();
}

// A new file beside `path` with a short name of our own, so that it fits
// beside any name the folder holds. Nothing where the folder takes none
// (read-only, full, a path at the length limit).
Handle CreateTemporary(const std::wstring& path, std::wstring& name) {
    static const wchar_t kLetters[] =
        L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::wstring folder = path.substr(0, path.find_last_of(L"\\/") + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + L"~plumero-";
        for (int i = 0; i < 6; ++i)
            name += kLetters[QRandomGenerator::system()->bounded(int(std::size(kLetters) - 1))];
        name += L".tmp";
        Handle file(::CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file || ::GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return Handle();
}

// The new contents in a temporary file, put in place of the earlier file once
// complete and flushed. False, with nothing changed, when no temporary file
// can be made there.
bool ReplaceWhole(const std::wstring& target, DWORD attributes, const QByteArray& bytes,
                  const QByteArray& fileName) {
    std::wstring tempName;
    Handle temp = CreateTemporary(target, tempName);
    if (!temp)
        return false;
    if (!IsDiskFile(temp.Get()) || !WriteAll(temp.Get(), bytes)) {
        DeleteOnClose(temp.Get());
        throw EWriteError();
    }
    if (!temp.Close()) {
        ::DeleteFileW(tempName.c_str());
        throw EWriteError();
    }
    if (!::ReplaceFileW(target.c_str(), tempName.c_str(), nullptr, REPLACEFILE_WRITE_THROUGH,
                        nullptr, nullptr) &&
        !::MoveFileExW(tempName.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ::DeleteFileW(tempName.c_str());
        CannotCreate(fileName);
    }
    // ReplaceFileW keeps them; the fallback and some file systems do not.
    if (::GetFileAttributesW(target.c_str()) != attributes)
        ::SetFileAttributesW(target.c_str(), attributes);
    return true;
}

// The new contents written over the earlier ones in the same file, the
// earlier bytes kept in memory and written back if writing fails; that can
// fail too (the same full disk), and the file is then left changed.
void RewriteInPlace(const std::wstring& path, const QByteArray& bytes, const QByteArray& fileName) {
    Handle file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    QByteArray earlier;
    if (!file || !IsDiskFile(file.Get()) || !ReadAll(file.Get(), earlier))
        CannotCreate(fileName);
    if (WriteAll(file.Get(), bytes))
        return;
    WriteAll(file.Get(), earlier);
    throw EWriteError();
}

} // namespace

void SaveFile(const QByteArray& fileName, const QByteArray& bytes) {
    const std::optional<std::wstring> name = WideName(fileName);
    if (!name || name->empty() || IsRefusedName(*name))
        CannotCreate(fileName);
    const std::optional<std::wstring> path = FullPathName(*name);
    if (!path || IsRefusedName(*path))
        CannotCreate(fileName);

    const DWORD listed = ::GetFileAttributesW(path->c_str());
    if (listed == INVALID_FILE_ATTRIBUTES) {
        // Anything but a name not taken yet (a missing folder, a name too
        // long, no access) is a file that cannot be created.
        if (::GetLastError() != ERROR_FILE_NOT_FOUND)
            CannotCreate(fileName);
        WriteNewFile(*path, bytes, fileName);
        return;
    }
    // A read-only file is kept as it is, as the system keeps it from
    // writes; a folder is never replaced.
    if (listed & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
        CannotCreate(fileName);

    // Opening for writing is the permission check, as the system makes it
    // (security, a file another program holds without sharing); the handle
    // tells what the name leads to, through any links.
    std::wstring target;
    BY_HANDLE_FILE_INFORMATION earlier{};
    {
        Handle file(::CreateFileW(path->c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file || !IsDiskFile(file.Get()) ||
            !::GetFileInformationByHandle(file.Get(), &earlier) ||
            (earlier.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
            CannotCreate(fileName);
        target = FinalPath(file.Get()).value_or(*path);
    }

    // A replacement would cut the other hard links off the new contents.
    if (earlier.nNumberOfLinks > 1 ||
        !ReplaceWhole(target, earlier.dwFileAttributes, bytes, fileName))
        RewriteInPlace(target, bytes, fileName);
}
