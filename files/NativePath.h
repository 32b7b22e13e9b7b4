// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// File names as the system keeps them: bytes, which need not be valid UTF-8.
// Qt turns names into text and replaces what it cannot decode with U+FFFD, so
// a name that must still find its file travels as these bytes.

// `name` made absolute, as an error names the file: a relative name put
// after the working folder. Nothing is read differently from the way the
// system reads it: where names lead through symbolic links, nothing is
// shortened as text, since after a link ".." is the folder above the
// link's target (see SaveFile); where the system itself shortens "." and
// ".." as text (Windows), so does this.
QByteArray AbsoluteNativePath(const QByteArray& name);

// The bytes of a path that Qt decoded into `path`. A part holding U+FFFD is
// looked up among the entries of the folder before it: the one entry whose
// decoded name is that part gives its bytes. Where none or several match, the
// part is encoded as it stands.
QByteArray RecoverNativePath(const QString& path);

// `name`, given as text, in the system's bytes: as the system encodes names
// (UTF-8 on Linux; on Windows UTF-8 too, turned into UTF-16 at the call).
QByteArray EncodeNativeName(const QString& name);
