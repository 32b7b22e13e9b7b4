// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// File names as the system keeps them: bytes, which need not be valid UTF-8.
// Qt turns names into text and replaces what it cannot decode with U+FFFD, so
// a name that must still find its file travels as these bytes.

// `name` made absolute against the working folder and cleaned the way Qt
// cleans paths ("." and empty parts dropped, ".." taken back lexically, a
// trailing '/' kept), with every byte kept as it was.
QByteArray AbsoluteNativePath(const QByteArray& name);

// The bytes of a path that Qt decoded into `path`. A part holding U+FFFD is
// looked up among the entries of the folder before it: the one entry whose
// decoded name is that part gives its bytes. Where none or several match, the
// part is encoded as it stands.
QByteArray RecoverNativePath(const QString& path);

// `name`, given as text, in the system's bytes: as the system encodes names
// (UTF-8 on Linux; on Windows UTF-8 too, turned into UTF-16 at the call).
QByteArray EncodeNativeName(const QString& name);
