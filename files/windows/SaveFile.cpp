// SPDX-License-Identifier: MIT
#include "files/SaveFile.h"

#include "files/FileErrors.h"
#include "files/windows/SaveRules.h"
#include "files/windows/WideName.h"

#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cwctype>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <aclapi.h>
#include <sddl.h>

// The promises of SaveFile.h in Windows terms. The name is UTF-8 and becomes
// UTF-16 here, at the calls.
//
// Every part of the name that exists is opened as it stands, a link as a
// link (FILE_FLAG_OPEN_REPARSE_POINT), so that a link another user planted
// in a folder others may add to (C:\ProgramData, C:\Users\Public) is found
// and refused rather than followed; the folders are held open without
// sharing their deletion while the save runs, so none of them can be
// renamed or replaced meanwhile, and the folder reached is checked again by
// the name the system gives it.
//
// New contents are always written to a temporary file beside the name,
// flushed (FlushFileBuffers), and only then put under the name: a new file
// by MoveFileExW without replacing anything, an existing one by
// ReplaceFileW, which gives the new file the earlier one's security,
// streams and attributes, with a backup name, so that each state in between
// has a known name and a failure part way can be undone or finished. What
// the system promises here is less than a rename on Linux: ReplaceFileW is
// two renames (the earlier file to the backup name, the new one to the
// name), and REPLACEFILE_WRITE_THROUGH is documented as unsupported, so a
// crash of the system may lose the last renames; a process killed between
// the two leaves the earlier picture under the backup name, which the next
// save to that name puts back. The temporary and backup names are fixed for
// each name, so the next save finds what a killed one left (see
// SaveFile.h).
//
// A scanner, indexer or sync client that opens a new file for a moment
// makes the calls fail with a sharing violation; those are tried again for
// about a second before the save gives up, with the earlier file as it was.
//
// A file is rewritten in place only where it must be: it has other hard
// links (a replacement would cut them off), or the folder takes no new
// file. The earlier bytes are then kept whole first, in a backup file
// beside it where the folder takes one, and in memory.

namespace {

using namespace save_rules;

[[noreturn]] void CannotCreate(const QByteArray& fileName) { throw EFCreateError(fileName); }

// Every open: a name that turns out to be a pipe's server gets no right to
// act as the saver (SECURITY_IDENTIFICATION); pipes are refused by name
// anyway.
constexpr DWORD kOpenFlags = SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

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

Handle Open(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    return Handle(::CreateFileW(path.c_str(), access, share, nullptr, disposition,
                                flags | kOpenFlags, nullptr));
}

// A failure that passes: another program holds the file for a moment.
bool Passing(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// Calls `attempt` until it succeeds, fails for good, or about a second has
// gone by with failures that `passing` calls passing. The last error is
// the last attempt's.
template <class Attempt, class IsPassing> bool Retried(Attempt attempt, IsPassing passing) {
    const ULONGLONG until = ::GetTickCount64() + 1000;
    for (;;) {
        if (attempt())
            return true;
        const DWORD error = ::GetLastError();
        if (!passing(error) || ::GetTickCount64() >= until) {
            ::SetLastError(error);
            return false;
        }
        ::Sleep(50);
    }
}
template <class Attempt> bool Retried(Attempt attempt) { return Retried(attempt, Passing); }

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

// After "\\": whether the share of a network name is "pipe".
bool IsPipeShare(std::wstring_view rest) {
    const std::size_t host = rest.find_first_of(L"\\/");
    if (host == std::wstring_view::npos)
        return false;
    std::wstring share(rest.substr(host + 1, rest.substr(host + 1).find_first_of(L"\\/")));
    for (wchar_t& c : share)
        c = c < 0x80 ? wchar_t(std::towlower(c)) : c;
    return share == L"pipe";
}

// A name that can only lead somewhere other than a file of that name: a
// device, the system's device namespace ("\\.\", "\\?\GLOBALROOT"), a named
// pipe, an alternate data stream of another file ("picture.bmp:x"), or a
// folder ("pictures\").
bool IsRefusedName(std::wstring_view name) {
    if (name.starts_with(L"\\\\.\\") || name.starts_with(L"//./") || name.starts_with(L"\\\\?\\") ||
        name.starts_with(L"//?/"))
        return true;
    // A named pipe on any machine ("\\localhost\pipe\x", "\\server\PIPE\y"):
    // the share "pipe" of a network name is never a folder.
    if ((name.starts_with(L"\\\\") || name.starts_with(L"//")) && IsPipeShare(name.substr(2)))
        return true;
    const std::wstring_view last = LastPart(name);
    if (last.empty() || IsDeviceName(last))
        return true;
    // A drive's colon belongs to the first part only.
    const std::wstring_view afterDrive =
        name.size() >= 2 && name[1] == L':' ? name.substr(2) : name;
    return afterDrive.find(L':') != std::wstring_view::npos;
}

// The size and kind of what a handle reaches.
struct Facts {
    DWORD attributes = 0;
    DWORD reparseTag = 0;
    DWORD links = 0;
    DWORD volume = 0;
    ULARGE_INTEGER index{};
};

std::optional<Facts> FactsOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!::GetFileInformationByHandle(file, &info) ||
        !::GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag))
        return std::nullopt;
    Facts facts;
    facts.attributes = info.dwFileAttributes;
    facts.reparseTag = (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? tag.ReparseTag : 0;
    facts.links = info.nNumberOfLinks;
    facts.volume = info.dwVolumeSerialNumber;
    facts.index.HighPart = info.nFileIndexHigh;
    facts.index.LowPart = info.nFileIndexLow;
    return facts;
}

bool SameFile(const Facts& a, const Facts& b) {
    return a.volume == b.volume && a.index.QuadPart == b.index.QuadPart;
}

// A reparse point that stands for another name (a symbolic link, a junction,
// a mount point), as opposed to one that marks a file kept elsewhere (the
// cloud, deduplication), which is the file itself.
bool IsLink(const Facts& facts) {
    return facts.reparseTag != 0 && IsReparseTagNameSurrogate(facts.reparseTag);
}

// Whether the folder lists the entry `path` names as a link. Windows says
// so of the handle opened as the link itself too; Wine opens a link's
// target whatever is asked, and tells only in the listing (a Unix symbolic
// link listed as a reparse point with no tag).
bool ListedAsLink(const std::wstring& path) {
    WIN32_FIND_DATAW found{};
    const HANDLE find = ::FindFirstFileExW(path.c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    ::FindClose(find);
    return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           (found.dwReserved0 == 0 || IsReparseTagNameSurrogate(found.dwReserved0));
}

// The user the save runs as.
const std::vector<BYTE>& SaverSid() {
    static const std::vector<BYTE> sid = [] {
        std::vector<BYTE> out;
        HANDLE token = nullptr;
        if (!::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &token) &&
            !::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
            return out;
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<BYTE> buffer(size);
        if (size && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
            const PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
            const BYTE* bytes = static_cast<const BYTE*>(user);
            out.assign(bytes, bytes + ::GetLengthSid(user));
        }
        ::CloseHandle(token);
        return out;
    }();
    return sid;
}

Who WhoIs(PSID sid) {
    if (!sid || !::IsValidSid(sid))
        return Who::Other;
    const std::vector<BYTE>& saver = SaverSid();
    if (!saver.empty() && ::EqualSid(sid, PSID(saver.data())))
        return Who::Saver;
    if (::IsWellKnownSid(sid, WinLocalSystemSid) ||
        ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid))
        return Who::Trusted;
    // The service that owns the system's own files.
    PSID installer = nullptr;
    if (::ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
                                 &installer)) {
        const bool same = ::EqualSid(sid, installer);
        ::LocalFree(installer);
        if (same)
            return Who::Trusted;
    }
    if (::IsWellKnownSid(sid, WinCreatorOwnerSid))
        return Who::CreatorOwner;
    return Who::Other;
}

// The owner of what a handle reaches (READ_CONTROL); Other when the system
// does not say.
Who OwnerOf(HANDLE file) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                          nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return Who::Other;
    const Who who = WhoIs(owner);
    ::LocalFree(descriptor);
    return who;
}

// Whether others may add to the folder a handle reaches (READ_CONTROL);
// true when the system does not say.
bool OthersMayAddTo(HANDLE folder) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(folder, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                          &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return true;
    std::vector<Entry> list;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(dacl, i, &ace))
            continue;
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
            list.push_back({true, (header->AceFlags & INHERIT_ONLY_ACE) != 0, allowed->Mask,
                            WhoIs(PSID(&allowed->SidStart))});
        } else if (header->AceType != ACCESS_DENIED_ACE_TYPE) {
            // An entry of a kind not read here (a callback, an object
            // entry): counted as letting others add.
            list.push_back({true, false, GENERIC_ALL, Who::Other});
        }
    }
    const bool others = OthersMayAdd(dacl != nullptr, list);
    ::LocalFree(descriptor);
    return others;
}

// The parts of a full name: where it starts ("C:\", "\\server\share\") and
// the names after it.
struct Parts {
    std::wstring root;
    std::vector<std::wstring> names;
};

std::optional<Parts> Split(const std::wstring& path) {
    Parts parts;
    std::size_t at = 0;
    if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') {
        at = 3;
    } else if (path.starts_with(L"\\\\")) {
        const std::size_t host = path.find(L'\\', 2);
        const std::size_t share = host == std::wstring::npos ? host : path.find(L'\\', host + 1);
        if (share == std::wstring::npos)
            return std::nullopt;
        at = share + 1;
    } else {
        return std::nullopt;
    }
    parts.root = path.substr(0, at);
    while (at < path.size()) {
        const std::size_t end = std::min(path.find(L'\\', at), path.size());
        if (end > at)
            parts.names.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

// The folder a save writes in, held open: its parts cannot be renamed or
// replaced while the save runs.
struct Folder {
    std::wstring path; // as the system names it, ending in '\'
    std::vector<Handle> held;
    bool othersMayAdd = true;
    HANDLE Get() const { return held.back().Get(); }
};

// Opens a folder of a name, following what it is.
Handle OpenFolder(const std::wstring& path) {
    return Open(path, FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE,
                FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
}

// Opens what a name is, a link as the link itself.
Handle OpenAsItIs(const std::wstring& path, DWORD access, DWORD share) {
    return Open(path, access | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE, share,
                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
}

std::wstring Fold(std::wstring name) {
    for (wchar_t& c : name)
        c = wchar_t(std::towupper(c));
    return name;
}

// The name of the folder an open handle reaches, as "C:\..." or
// "\\server\share\...".
std::optional<std::wstring> FinalPath(HANDLE file) {
    std::wstring path(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD length = ::GetFinalPathNameByHandleW(file, path.data(), DWORD(path.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            return std::nullopt;
        if (length < path.size()) {
            path.resize(length);
            if (path.starts_with(L"\\\\?\\UNC\\"))
                return L"\\\\" + path.substr(8);
            if (path.starts_with(L"\\\\?\\"))
                return path.substr(4);
            return path;
        }
        path.resize(length);
    }
    return std::nullopt;
}

// Opens the folder `parts` name, a part at a time, each as it is: a link is
// followed only where MayFollowLink lets it, and `linked` tells whether one
// was. Nothing for a part missing, not a folder, or a link refused.
std::optional<Folder> WalkFolder(const Parts& parts, bool& linked) {
    Folder folder;
    folder.path = parts.root;
    Handle root = OpenFolder(folder.path);
    if (!root)
        return std::nullopt;
    folder.held.push_back(std::move(root));
    for (const std::wstring& name : parts.names) {
        const bool othersMayAdd = OthersMayAddTo(folder.Get());
        const std::wstring path = folder.path + name;
        // Another program that holds a folder for its removal (for a
        // moment) is waited for.
        Handle part;
        Retried([&] {
            part = OpenAsItIs(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE);
            return bool(part);
        });
        const std::optional<Facts> facts = part ? FactsOf(part.Get()) : std::nullopt;
        if (!facts)
            return std::nullopt;
        if (IsLink(*facts) || ListedAsLink(path)) {
            if (!MayFollowLink(OwnerOf(part.Get()), othersMayAdd))
                return std::nullopt;
            linked = true;
            part = OpenFolder(path);
            if (!part)
                return std::nullopt;
        } else if (!(facts->attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            return std::nullopt;
        }
        folder.held.push_back(std::move(part));
        folder.path = path + L'\\';
    }
    folder.othersMayAdd = OthersMayAddTo(folder.Get());
    return folder;
}

// The folder that `folderPath` (ending in '\') names, checked part by part
// and held open. Where a link was followed, or the system names the folder
// reached otherwise (a drive that stands for a folder), that name is walked
// again and must hold no link and reach the same folder: what the save
// writes in is the folder that was checked.
std::optional<Folder> CheckedFolder(const std::wstring& folderPath) {
    const std::optional<Parts> parts = Split(folderPath);
    bool linked = false;
    std::optional<Folder> folder = parts ? WalkFolder(*parts, linked) : std::nullopt;
    if (!folder)
        return std::nullopt;
    std::optional<std::wstring> final = FinalPath(folder->Get());
    if (!final)
        return std::nullopt;
    if (!final->ends_with(L'\\'))
        *final += L'\\';
    if (!linked && Fold(*final) == Fold(folder->path))
        return folder;
    const std::optional<Parts> finalParts = Split(*final);
    bool linkedAgain = false;
    std::optional<Folder> again = finalParts ? WalkFolder(*finalParts, linkedAgain) : std::nullopt;
    const std::optional<Facts> was = FactsOf(folder->Get());
    const std::optional<Facts> is = again ? FactsOf(again->Get()) : std::nullopt;
    if (!again || linkedAgain || !was || !is || !SameFile(*was, *is))
        return std::nullopt;
    return again;
}

std::wstring RandomName(const std::wstring& folder) {
    static const wchar_t kLetters[] =
        L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::wstring out = folder + L"~plumero-";
    for (int i = 0; i < 6; ++i)
        out += kLetters[QRandomGenerator::system()->bounded(int(std::size(kLetters) - 1))];
    return out + L".tmp";
}

// Opens a leftover of a killed save at `path` if it may be taken away or put
// back (MayTakeLeftover), for deleting.
Handle OpenLeftover(const Folder& folder, const std::wstring& path) {
    Handle file = OpenAsItIs(path, DELETE | GENERIC_READ, FILE_SHARE_READ);
    const std::optional<Facts> facts = file ? FactsOf(file.Get()) : std::nullopt;
    const bool plain = facts && facts->reparseTag == 0 && !ListedAsLink(path) &&
                       !(facts->attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                       ::GetFileType(file.Get()) == FILE_TYPE_DISK;
    if (!facts || !MayTakeLeftover(plain, facts->links, OwnerOf(file.Get()), folder.othersMayAdd))
        return Handle();
    return file;
}

bool Exists(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES ||
           ::GetLastError() != ERROR_FILE_NOT_FOUND;
}

bool IsFile(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

// Removes the file behind an open handle (opened with DELETE) when it
// closes: that file only, whatever its name leads to by then.
bool DeleteOnClose(HANDLE file) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                        sizeof disposition);
}

bool Delete(Handle file) {
    return Retried([&] { return DeleteOnClose(file.Get()); }) && file.Close();
}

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
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN))
        return false;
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

// The leftovers of a save to `name` that was killed, put back or taken away
// (see SaveFile.h): the earlier file under the backup name is put back
// where the name is empty (ReplaceFileW was killed between its two renames)
// and removed where the name holds a file; the earlier bytes kept before a
// rewrite in place are written back over a file that may be half rewritten;
// a temporary file is removed. True when nothing of those is left.
bool TakeLeftovers(const Folder& folder, const std::wstring& name, const std::wstring& target) {
    bool clear = true;
    const std::wstring backup = LeftoverName(folder.path, name, L"bak");
    if (Exists(backup)) {
        Handle file = OpenLeftover(folder, backup);
        if (!file)
            clear = false;
        else if (!Exists(target))
            clear = file.Close() && Retried([&] {
                        return ::MoveFileExW(backup.c_str(), target.c_str(),
                                             MOVEFILE_WRITE_THROUGH) != 0;
                    });
        else if (IsFile(target))
            clear = Delete(std::move(file));
        else
            clear = false; // kept until the name holds a file again
    }
    const std::wstring kept = LeftoverName(folder.path, name, L"old");
    if (Exists(kept)) {
        Handle file = OpenLeftover(folder, kept);
        QByteArray earlier;
        if (!file || !ReadAll(file.Get(), earlier)) {
            clear = false;
        } else if (!Exists(target)) {
            clear =
                file.Close() && Retried([&] {
                    return ::MoveFileExW(kept.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
                });
        } else {
            Handle over = OpenAsItIs(target, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
            const std::optional<Facts> facts = over ? FactsOf(over.Get()) : std::nullopt;
            clear = facts && facts->reparseTag == 0 && WriteAll(over.Get(), earlier) &&
                    over.Close() && Delete(std::move(file));
        }
    }
    const std::wstring temporary = LeftoverName(folder.path, name, L"tmp");
    if (Exists(temporary)) {
        Handle file = OpenLeftover(folder, temporary);
        clear = file && Delete(std::move(file)) && clear;
    }
    return clear;
}

// A new file beside the name, with the name's fixed temporary name where it
// is free (TakeLeftovers has cleared it) and a random one where not. No
// handle where the folder takes no new file; the last error says why.
Handle CreateTemporary(const Folder& folder, const std::wstring& name, std::wstring& path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = attempt == 0 ? LeftoverName(folder.path, name, L"tmp") : RandomName(folder.path);
        Handle file;
        // Readers (a scanner as the file is written) are let in; they are
        // waited for where they hold up the rename.
        Retried([&] {
            file = Open(path, GENERIC_READ | GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC,
                        FILE_SHARE_READ, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
            return bool(file);
        });
        if (file ||
            (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS))
            return file;
    }
    return Handle();
}

// A temporary file holding the new contents, written and flushed, and
// removed again unless it was put in place.
class Temporary {
  public:
    Temporary(const Folder& folder, const std::wstring& name)
        : file_(CreateTemporary(folder, name, path_)) {
        if (!file_)
            path_.clear();
    }
    // Removed through the handle while it is open, so that only this file
    // goes; after Release by its path, where nothing else may have put a
    // file (see TakeLeftovers for what a failure here leaves).
    ~Temporary() {
        if (file_)
            Delete(std::move(file_));
        else if (!path_.empty())
            Retried([&] { return ::DeleteFileW(path_.c_str()) != 0; });
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    explicit operator bool() const { return bool(file_); }
    HANDLE Get() const { return file_.Get(); }
    const std::wstring& Path() const { return path_; }

    bool Write(const QByteArray& bytes, DWORD attributes) {
        if (::GetFileType(file_.Get()) != FILE_TYPE_DISK || !WriteAll(file_.Get(), bytes))
            return false;
        FILE_BASIC_INFO basic{};
        if (!::GetFileInformationByHandleEx(file_.Get(), FileBasicInfo, &basic, sizeof basic))
            return false;
        basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
        return ::SetFileInformationByHandle(file_.Get(), FileBasicInfo, &basic, sizeof basic) != 0;
    }

    // Closes the file, to be renamed: it is removed by its path from now on.
    bool Release() { return file_.Close(); }

    // The file is under another name now, or must stay where it is: it is
    // not removed.
    void Forget() { path_.clear(); }

  private:
    std::wstring path_;
    Handle file_;
};

// A new file: the contents under a temporary name first, then moved to the
// name, which must still be free: whatever appeared there meanwhile is left
// alone.
void WriteNewFile(const Folder& folder, const std::wstring& name, const std::wstring& target,
                  const QByteArray& bytes, const QByteArray& fileName) {
    Temporary made(folder, name);
    if (!made)
        CannotCreate(fileName);
    if (!made.Write(bytes, AttributesAfter(0, FILE_ATTRIBUTE_ARCHIVE)))
        throw EWriteError();
    const std::wstring path = made.Path();
    if (!made.Release())
        throw EWriteError();
    if (!Retried([&] {
            return ::MoveFileExW(path.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
        }))
        CannotCreate(fileName);
    made.Forget();
}

// Copies the access control list of `earlier` to `file`, so that the file
// put in its place by a rename gives nobody more access than before.
bool CopyDacl(HANDLE earlier, HANDLE file) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(earlier, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                          &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    bool copied =
        ::GetSecurityDescriptorControl(descriptor, &control, &revision) &&
        ::SetSecurityInfo(file, SE_FILE_OBJECT,
                          DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED)
                                                           ? PROTECTED_DACL_SECURITY_INFORMATION
                                                           : UNPROTECTED_DACL_SECURITY_INFORMATION),
                          nullptr, nullptr, dacl, nullptr) == ERROR_SUCCESS;
    ::LocalFree(descriptor);
    return copied;
}

// ReplaceFileW failing because it is not supported where the file is (some
// network file systems), with nothing changed.
bool Unsupported(DWORD error) {
    return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_INVALID_PARAMETER || error == ERROR_CALL_NOT_IMPLEMENTED;
}

// The new contents put in place of the earlier file (open as `earlier`)
// through a temporary file. False, with nothing changed, when the folder
// takes no new file for a reason that does not pass.
bool ReplaceWhole(const Folder& folder, const std::wstring& name, const std::wstring& target,
                  HANDLE earlier, DWORD earlierAttributes, const QByteArray& bytes,
                  const QByteArray& fileName) {
    Temporary made(folder, name);
    if (!made) {
        if (Passing(::GetLastError()))
            CannotCreate(fileName);
        return false;
    }
    if (!made.Write(bytes, AttributesAfter(earlierAttributes, FILE_ATTRIBUTE_ARCHIVE)))
        throw EWriteError();
    const std::wstring temporary = made.Path();
    const std::wstring backup = LeftoverName(folder.path, name, L"bak");
    if (!made.Release())
        throw EWriteError();

    const auto moveBack = [&] {
        return Retried([&] {
            return ::MoveFileExW(backup.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
        });
    };
    const bool replaced = Retried(
        [&] {
            return ::ReplaceFileW(target.c_str(), temporary.c_str(), backup.c_str(),
                                  REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
        },
        [&](DWORD e) {
            // With a backup name, 1175 and 1176 leave both files under their
            // own names, and 1177 the earlier file under the backup name,
            // which is moved back before the next try.
            return Passing(e) || (e == ERROR_UNABLE_TO_REMOVE_REPLACED && Exists(target)) ||
                   (e == ERROR_UNABLE_TO_MOVE_REPLACEMENT && Exists(target)) ||
                   (e == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 && !Exists(target) && moveBack());
        });
    const DWORD error = replaced ? ERROR_SUCCESS : ::GetLastError();
    if (!replaced && !Exists(target)) {
        // The earlier file is under the backup name, the new one under the
        // temporary name, and the name is empty: the move is finished, or
        // the earlier file moved back. Neither file is removed while the
        // name is empty; should both moves fail, the next save to the name
        // puts the backup back.
        made.Forget();
        if (!Retried([&] {
                return ::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) !=
                       0;
            })) {
            if (!moveBack())
                throw EWriteError();
            Retried([&] { return ::DeleteFileW(temporary.c_str()) != 0; });
            CannotCreate(fileName);
        }
    } else if (!replaced && Unsupported(error)) {
        // A rename in its place keeps the temporary file's own security: the
        // earlier file's access control list is copied first, or the save
        // is refused. Streams, encryption and owner are not carried over.
        Handle again = Open(temporary, READ_CONTROL | WRITE_DAC, 0, OPEN_EXISTING, 0);
        if (!again || !CopyDacl(earlier, again.Get()) || !again.Close() || !Retried([&] {
                return ::MoveFileExW(temporary.c_str(), target.c_str(),
                                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
            }))
            CannotCreate(fileName);
        made.Forget();
    } else if (!replaced) {
        CannotCreate(fileName);
    }
    made.Forget();
    // Taken away now; where something holds it, by the next save.
    ::DeleteFileW(backup.c_str());
    // ReplaceFileW gives the new file the earlier one's whole mask; the
    // attributes the contents decide are set again. Where that fails the
    // picture is saved all the same, with the earlier file's attributes.
    constexpr DWORD kSettable = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                                FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM |
                                FILE_ATTRIBUTE_TEMPORARY;
    const DWORD now = ::GetFileAttributesW(target.c_str());
    if (now != INVALID_FILE_ATTRIBUTES &&
        (now & kSettable) != AttributesAfter(earlierAttributes, now))
        ::SetFileAttributesW(target.c_str(), AttributesAfter(earlierAttributes, now));
    return true;
}

// The new contents written over the earlier ones in the same file (open as
// `file`), the earlier bytes kept whole first: in a backup file beside it
// where the folder takes one (put back by the next save should this one be
// killed), and in memory, written back if writing fails; that can fail too
// (the same full disk), and the file is then left changed.
void RewriteInPlace(const Folder& folder, const std::wstring& name, HANDLE file,
                    const QByteArray& bytes, const QByteArray& fileName) {
    QByteArray earlier;
    if (!ReadAll(file, earlier))
        CannotCreate(fileName);
    const std::wstring keptPath = LeftoverName(folder.path, name, L"old");
    Handle kept = Open(keptPath, GENERIC_WRITE | DELETE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    if (kept && !WriteAll(kept.Get(), earlier)) {
        Delete(std::move(kept));
        throw EWriteError();
    }
    if (WriteAll(file, bytes)) {
        if (kept)
            Delete(std::move(kept));
        return;
    }
    if (WriteAll(file, earlier) && kept)
        Delete(std::move(kept));
    throw EWriteError();
}

} // namespace

namespace save_rules {

std::wstring LeftoverName(const std::wstring& folder, std::wstring_view name,
                          std::wstring_view kind) {
    static const wchar_t kLetters[] =
        L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (const wchar_t c : Fold(std::wstring(name)))
        hash = (hash ^ std::uint16_t(c)) * 1099511628211ull;
    std::wstring out = folder + L"~plumero-";
    for (int i = 0; i < 6; ++i, hash /= std::size(kLetters) - 1)
        out += kLetters[hash % (std::size(kLetters) - 1)];
    return out + L"." + std::wstring(kind);
}

bool OthersMayAdd(bool hasList, const std::vector<Entry>& list) {
    if (!hasList)
        return true;
    constexpr ACCESS_MASK kAdds = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD |
                                  GENERIC_WRITE | GENERIC_ALL | WRITE_DAC | WRITE_OWNER;
    return std::any_of(list.begin(), list.end(), [](const Entry& entry) {
        return entry.allows && !entry.inherits && (entry.rights & kAdds) != 0 &&
               entry.who == Who::Other;
    });
}

bool MayFollowLink(Who owner, bool folderOthersMayAdd) {
    return !folderOthersMayAdd || owner == Who::Saver || owner == Who::Trusted;
}

Way ForExistingFile(DWORD links, bool folderOthersMayAdd, bool folderTakesNewFiles) {
    if (links > 1)
        return folderOthersMayAdd ? Way::Refuse : Way::RewriteInPlace;
    return folderTakesNewFiles ? Way::Replace : Way::RewriteInPlace;
}

bool MayTakeLeftover(bool plainFile, DWORD links, Who owner, bool folderOthersMayAdd) {
    return plainFile && links == 1 &&
           (!folderOthersMayAdd || owner == Who::Saver || owner == Who::Trusted);
}

DWORD AttributesAfter(DWORD earlier, DWORD now) {
    constexpr DWORD kKept =
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    return (earlier & kKept) | (now & FILE_ATTRIBUTE_OFFLINE) | FILE_ATTRIBUTE_ARCHIVE;
}

} // namespace save_rules

void SaveFile(const QByteArray& fileName, const QByteArray& bytes) {
    const std::optional<std::wstring> name = WideName(fileName);
    if (!name || name->empty() || IsRefusedName(*name))
        CannotCreate(fileName);
    const std::optional<std::wstring> path = FullPathName(*name);
    if (!path || IsRefusedName(*path))
        CannotCreate(fileName);
    const std::size_t slash = path->find_last_of(L'\\');
    const std::wstring last = path->substr(slash + 1);
    std::optional<Folder> folder = CheckedFolder(path->substr(0, slash + 1));
    if (!folder)
        CannotCreate(fileName);
    std::wstring target = folder->path + last;

    // What a save to this name that was killed left is put back or taken
    // away first; the name is looked at after that.
    TakeLeftovers(*folder, last, target);

    Handle file = OpenAsItIs(target, 0, kShareAll);
    if (!file) {
        // Anything but a name not taken yet (no access, a name too long) is
        // a file that cannot be created.
        if (::GetLastError() != ERROR_FILE_NOT_FOUND)
            CannotCreate(fileName);
        WriteNewFile(*folder, last, target, bytes, fileName);
        return;
    }
    std::optional<Facts> facts = FactsOf(file.Get());
    if (!facts)
        CannotCreate(fileName);
    // A link to a file, as the handle or the listing shows it, or as the
    // name the system gives the file opened shows it (Wine lists only links
    // to folders as reparse points, and opens a link's target).
    const std::optional<std::wstring> reached = FinalPath(file.Get());
    if (IsLink(*facts) || ListedAsLink(target) || !reached || Fold(*reached) != Fold(target)) {
        // Replacing the file the link leads to keeps the link, where the
        // link may be followed; the file's own folder is checked as any
        // other.
        if (!MayFollowLink(OwnerOf(file.Get()), folder->othersMayAdd))
            CannotCreate(fileName);
        Handle followed = Open(target, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, 0);
        const std::optional<std::wstring> final =
            followed ? FinalPath(followed.Get()) : std::nullopt;
        if (!final || IsRefusedName(*final))
            CannotCreate(fileName);
        const std::size_t finalSlash = final->find_last_of(L'\\');
        folder = CheckedFolder(final->substr(0, finalSlash + 1));
        if (!folder)
            CannotCreate(fileName);
        target = folder->path + final->substr(finalSlash + 1);
        file = OpenAsItIs(target, 0, kShareAll);
        facts = file ? FactsOf(file.Get()) : std::nullopt;
        if (!facts || IsLink(*facts) || ListedAsLink(target))
            CannotCreate(fileName);
    }
    // A read-only file is kept as it is, as the system keeps it from
    // writes; a folder is never replaced.
    if (facts->attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
        CannotCreate(fileName);

    // Opening for writing is the permission check, as the system makes it
    // (security, a file another program holds without sharing, tried again
    // for a moment); it must be the file that was looked at.
    Handle earlier;
    Retried([&] {
        earlier = OpenAsItIs(target, GENERIC_READ | GENERIC_WRITE, kShareAll);
        return bool(earlier);
    });
    const std::optional<Facts> opened = earlier ? FactsOf(earlier.Get()) : std::nullopt;
    if (!opened || !SameFile(*opened, *facts) || opened->reparseTag != 0 ||
        ::GetFileType(earlier.Get()) != FILE_TYPE_DISK)
        CannotCreate(fileName);
    file.Close();

    switch (ForExistingFile(opened->links, folder->othersMayAdd, true)) {
    case Way::Refuse: CannotCreate(fileName);
    case Way::RewriteInPlace: RewriteInPlace(*folder, last, earlier.Get(), bytes, fileName); return;
    case Way::Replace:
        if (!ReplaceWhole(*folder, last, target, earlier.Get(), opened->attributes, bytes,
                          fileName))
            RewriteInPlace(*folder, last, earlier.Get(), bytes, fileName);
        return;
    }
}
