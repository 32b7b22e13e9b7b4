// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// File names as the system keeps them: bytes, which need not be valid UTF-8.
// Qt turns names into text and replaces what it cannot decode with U+FFFD, so
// a name that must still find its file travels as these bytes.

// `name` made absolute: a relative name put after the working folder, and
// nothing else changed. Nothing is shortened as text: after a link, ".."
// is the folder above the link's target, which only resolving the name
// part by part can tell (see SaveFile).
QByteArray AbsoluteNativePath(const QByteArray& name);

// The bytes of a path that Qt decoded into `path`. A part holding U+FFFD is
// looked up among the entries of the folder before it: the one entry whose
// decoded name is that part gives its bytes. Where none or several match, the
// part is encoded as it stands.
QByteArray RecoverNativePath(const QString& path);
